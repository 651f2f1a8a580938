#pragma once
// The process-wide run-time binding of FTDI's D2XX library. Every SerialIO and every device
// listing holds a reference; the first loads the library, the last unloads it. A missing
// library (or entry point) leaves its slots empty and the COM path untouched.
#include <mutex>

#include "serial/D2xx.h"

namespace Tarvelin {

struct FtdiSlots {
    d2xx::FT_Open_t FT_Open = nullptr;
    d2xx::FT_Close_t FT_Close = nullptr;
    d2xx::FT_Read_t FT_Read = nullptr;
    d2xx::FT_Write_t FT_Write = nullptr;
    d2xx::FT_SetBaudRate_t FT_SetBaudRate = nullptr;
    d2xx::FT_SetDataCharacteristics_t FT_SetDataCharacteristics = nullptr;
    d2xx::FT_SetFlowControl_t FT_SetFlowControl = nullptr;
    d2xx::FT_Line_t FT_SetDtr = nullptr;
    d2xx::FT_Line_t FT_ClrDtr = nullptr;
    d2xx::FT_Line_t FT_SetRts = nullptr;
    d2xx::FT_Line_t FT_ClrRts = nullptr;
    d2xx::FT_GetModemStatus_t FT_GetModemStatus = nullptr;
    d2xx::FT_Purge_t FT_Purge = nullptr;
    d2xx::FT_SetTimeouts_t FT_SetTimeouts = nullptr;
    d2xx::FT_GetQueueStatus_t FT_GetQueueStatus = nullptr;
    d2xx::FT_CreateDeviceInfoList_t FT_CreateDeviceInfoList = nullptr;
    d2xx::FT_GetDeviceInfoList_t FT_GetDeviceInfoList = nullptr;
    d2xx::FT_SetUSBParameters_t FT_SetUSBParameters = nullptr;
    d2xx::FT_SetLatencyTimer_t FT_SetLatencyTimer = nullptr;
};

class FtdiLibrary {
public:
    // Environment variable that names another library file (used by the tests' fake library).
    static constexpr const char* LibraryOverrideVariable = "MORVANE_FTD2XX";

    static void acquire();
    // Closes handle (when FT_Close is bound and it is not null), sets it to null when FT_Close
    // is bound, then drops the user; the last user unloads the library.
    static void release(d2xx::Handle& handle);
    // The bound entry points. Valid while the caller holds a reference.
    static const FtdiSlots& slots();
    static int userCount();
};

}  // namespace Tarvelin
