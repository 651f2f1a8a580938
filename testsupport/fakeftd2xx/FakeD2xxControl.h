#pragma once
// The test-facing side of the fake D2XX library (libfakeftd2xx.so). Tests load the library
// themselves (dlopen) to reach these functions and to keep its state alive while the system
// loads and unloads it through its own binding.
//
// Devices come from the file named by the environment variable below, read afresh by
// FT_CreateDeviceInfoList and FT_Open (as a real library sees the devices attached now).
// One device per line, fields separated by tabs, '#' starts a comment line:
//
//   id (hex, VID<<16|PID)  locId (decimal)  serial  description  device path  [open status]  [flags]
//
// The device path is a pseudo-terminal of a virtual board; reads and writes go there and end
// after the totals set by FT_SetTimeouts. A non-zero open status makes FT_Open fail with it.
#include <cstddef>

#define FAKE_D2XX_DEVICES_VARIABLE "MORVANE_FAKE_D2XX_DEVICES"
// CTS of a device without a probe (FakeD2xx_SetCtsProbe): high, unless this variable is
// "wire": then it follows the exchanges forwarded to the device, high after "&1" and low after
// "&2" (initially high). So a board on a pseudo-terminal, which has no modem lines, passes or
// fails the CTS test by its answers alone, also in another process such as the Morvane program.
#define FAKE_D2XX_CTS_VARIABLE "MORVANE_FAKE_D2XX_CTS"

extern "C" {
// Clears the call log and the counts.
using FakeD2xx_Reset_t = void (*)();
// Number of calls of one entry point since the last reset, e.g. "FT_Open".
using FakeD2xx_CallCount_t = unsigned (*)(const char* entryPoint);
// The call log, one "FT_Name arg arg" line per call; copies at most capacity - 1 characters
// and a NUL, returns the full length.
using FakeD2xx_CallLog_t = size_t (*)(char* out, size_t capacity);
// Handles open now.
using FakeD2xx_OpenHandles_t = int (*)();
// Calls that came with a handle the library never gave out or had already closed.
using FakeD2xx_InvalidHandleCalls_t = unsigned (*)();
// The CTS input of each device: probe(deviceIndex, context) != 0 means high. Without a probe
// CTS reads high (or follows the wire, above).
using FakeD2xx_CtsProbe = int (*)(int deviceIndex, void* context);
using FakeD2xx_SetCtsProbe_t = void (*)(FakeD2xx_CtsProbe probe, void* context);
}
