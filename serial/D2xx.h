#pragma once
// FTDI's D2XX interface as the system binds it at run time, declared from the published
// facts: every DWORD/ULONG is 32 bits on every target, handles are pointers, and the
// functions use the platform's WINAPI convention (stdcall on 32-bit Windows, plain C elsewhere).
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define MORVANE_D2XX_CALL __stdcall
#else
#define MORVANE_D2XX_CALL
#endif

namespace Tarvelin::d2xx {

using Handle = void*;
using Status = uint32_t;

inline constexpr Status Ok = 0;
inline constexpr Status DeviceNotFound = 2;
inline constexpr Status DeviceNotOpened = 3;

inline constexpr uint16_t FlowNone = 0x0000;
inline constexpr uint16_t FlowRtsCts = 0x0100;
inline constexpr uint8_t Bits8 = 8;
inline constexpr uint8_t StopBits1 = 0;
inline constexpr uint8_t ParityNone = 0;
inline constexpr uint32_t PurgeRx = 1;
inline constexpr uint32_t PurgeTx = 2;
inline constexpr uint32_t ModemStatusCts = 0x10;

// One entry of FT_GetDeviceInfoList, natural alignment: 104 bytes on 64-bit, 100 on 32-bit.
struct DeviceListInfoNode {
    uint32_t flags;
    uint32_t type;
    uint32_t id;        // vendor ID << 16 | product ID
    uint32_t locId;
    char serialNumber[16];
    char description[64];
    Handle ftHandle;
};
static_assert(sizeof(void*) != 8 || sizeof(DeviceListInfoNode) == 104, "D2XX node layout (64-bit)");
static_assert(sizeof(void*) != 4 || sizeof(DeviceListInfoNode) == 100, "D2XX node layout (32-bit)");

using FT_Open_t = Status(MORVANE_D2XX_CALL*)(int deviceNumber, Handle* handle);
using FT_Close_t = Status(MORVANE_D2XX_CALL*)(Handle);
using FT_Read_t = Status(MORVANE_D2XX_CALL*)(Handle, void* buffer, uint32_t count, uint32_t* done);
using FT_Write_t = Status(MORVANE_D2XX_CALL*)(Handle, void* buffer, uint32_t count, uint32_t* done);
using FT_SetBaudRate_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t baud);
using FT_SetDataCharacteristics_t = Status(MORVANE_D2XX_CALL*)(Handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity);
using FT_SetFlowControl_t = Status(MORVANE_D2XX_CALL*)(Handle, uint16_t flow, uint8_t xon, uint8_t xoff);
using FT_Line_t = Status(MORVANE_D2XX_CALL*)(Handle);
using FT_GetModemStatus_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t* status);
using FT_Purge_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t mask);
using FT_SetTimeouts_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t readMs, uint32_t writeMs);
using FT_GetQueueStatus_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t* rxBytes);
using FT_CreateDeviceInfoList_t = Status(MORVANE_D2XX_CALL*)(uint32_t* numDevs);
using FT_GetDeviceInfoList_t = Status(MORVANE_D2XX_CALL*)(DeviceListInfoNode* dest, uint32_t* numDevs);
using FT_SetUSBParameters_t = Status(MORVANE_D2XX_CALL*)(Handle, uint32_t inSize, uint32_t outSize);
using FT_SetLatencyTimer_t = Status(MORVANE_D2XX_CALL*)(Handle, uint8_t ms);

}  // namespace Tarvelin::d2xx
