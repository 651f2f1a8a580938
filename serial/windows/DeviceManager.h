#pragma once
// The serial ports of the Windows device manager, in two halves: what the device installation
// functions answer (a DeviceSource: the live functions, or answers recorded earlier) and the
// rules that make ports of those answers, which are the same for both.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/SerialEnumeration.h"

namespace Tarvelin::platform {

// The answers about one device of a set. An empty value is a call that failed: the hardware key
// that would not open or had no "PortName", a property the device does not have.
struct DeviceRecord {
    std::optional<std::wstring> portName;                // "PortName" of the hardware key
    std::optional<std::wstring> hardwareId;              // the first of the hardware IDs
    std::optional<std::wstring> busReportedDescription;  // DEVPKEY_Device_BusReportedDeviceDesc
    std::optional<std::wstring> instanceId;              // DEVPKEY_Device_InstanceId
};

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // The class identifiers the system gives for a class name ("Ports", "Modem").
    virtual std::vector<GUID> classesNamed(const std::wstring& className) = 0;
    // The present devices of a class, in the system's order; false when the set cannot be had.
    virtual bool presentDevices(const GUID& classId, std::vector<DeviceRecord>& devices) = 0;
};

// The serial-port device interfaces, {86E0D1E0-8089-11D0-9CE4-08003E301F73}: the first class
// the listing asks for.
inline constexpr GUID SerialPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Appends the COM ports of every class, each class once, in the order: serial-port interfaces,
// then the "Ports" classes, then the "Modem" classes. False when a class's set could not be had;
// the ports found before it stay.
bool collectOsSerialPorts(DeviceSource& source, std::vector<SerialPortInfo>& ports);

// The number after the first marker ("VID_", "PID_") of a hardware ID, read as hexadecimal up to
// the first character that is no hex digit; 0 without the marker.
int hexAfter(const std::wstring& hardwareId, const std::wstring& marker);

// The device installation functions of this machine.
std::unique_ptr<DeviceSource> systemDevices();
// Answers recorded in a file (the format is drawn in RecordedDevices.cpp); nullptr when the
// file cannot be read.
std::unique_ptr<DeviceSource> recordedDevices(const std::wstring& fileName);

}  // namespace Tarvelin::platform
