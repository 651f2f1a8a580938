#pragma once
// The process-wide run-time binding of FTDI's D2XX library. Every SerialIO and every device
// listing holds a reference; the first loads the library, the last unloads it. A missing
// library (or entry point) leaves its slots empty and the COM path untouched.
#include "base/RuntimeLibrary.h"
#include "serial/D2xx.h"

namespace Tarvelin {

// The D2XX entry points the system calls, one typed slot each.
struct FtdiSlots : RuntimeLibrary {
    FtdiSlots();

    EntryPoint<d2xx::FT_Open_t> FT_Open{*this, "FT_Open"};
    EntryPoint<d2xx::FT_Close_t> FT_Close{*this, "FT_Close"};
    EntryPoint<d2xx::FT_Read_t> FT_Read{*this, "FT_Read"};
    EntryPoint<d2xx::FT_Write_t> FT_Write{*this, "FT_Write"};
    EntryPoint<d2xx::FT_SetBaudRate_t> FT_SetBaudRate{*this, "FT_SetBaudRate"};
    EntryPoint<d2xx::FT_SetDataCharacteristics_t> FT_SetDataCharacteristics{*this, "FT_SetDataCharacteristics"};
    EntryPoint<d2xx::FT_SetFlowControl_t> FT_SetFlowControl{*this, "FT_SetFlowControl"};
    EntryPoint<d2xx::FT_Line_t> FT_SetDtr{*this, "FT_SetDtr"};
    EntryPoint<d2xx::FT_Line_t> FT_ClrDtr{*this, "FT_ClrDtr"};
    EntryPoint<d2xx::FT_Line_t> FT_SetRts{*this, "FT_SetRts"};
    EntryPoint<d2xx::FT_Line_t> FT_ClrRts{*this, "FT_ClrRts"};
    EntryPoint<d2xx::FT_GetModemStatus_t> FT_GetModemStatus{*this, "FT_GetModemStatus"};
    EntryPoint<d2xx::FT_Purge_t> FT_Purge{*this, "FT_Purge"};
    EntryPoint<d2xx::FT_SetTimeouts_t> FT_SetTimeouts{*this, "FT_SetTimeouts"};
    EntryPoint<d2xx::FT_GetQueueStatus_t> FT_GetQueueStatus{*this, "FT_GetQueueStatus"};
    EntryPoint<d2xx::FT_CreateDeviceInfoList_t> FT_CreateDeviceInfoList{*this, "FT_CreateDeviceInfoList"};
    EntryPoint<d2xx::FT_GetDeviceInfoList_t> FT_GetDeviceInfoList{*this, "FT_GetDeviceInfoList"};
    EntryPoint<d2xx::FT_SetUSBParameters_t> FT_SetUSBParameters{*this, "FT_SetUSBParameters"};
    EntryPoint<d2xx::FT_SetLatencyTimer_t> FT_SetLatencyTimer{*this, "FT_SetLatencyTimer"};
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
