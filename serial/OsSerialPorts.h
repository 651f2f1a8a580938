#pragma once
// The operating-system seam of device enumeration: the serial ports the system itself knows.
// On Linux they come from the kernel's device tree (sysfs), on Windows from the device manager
// (serial/windows/).
#include <string>
#include <vector>

#include "serial/SerialEnumeration.h"

namespace Tarvelin::platform {

// The serial ports that are present, with ftdiIndex -1, in the order the system lists them
// (unsorted, possibly with repeated names). Returns false when the system's list itself
// cannot be read to its end, keeping in ports what was found before; ports whose details
// cannot be read are listed with empty details. deviceTreeRoot is systemDeviceTreeRoot() on a
// real machine; tests point it at a small fixture tree (Linux) or a file of recorded device
// manager answers (Windows).
bool listOsSerialPorts(const std::string& deviceTreeRoot, std::vector<SerialPortInfo>& ports);

// The root of the real device tree.
std::string systemDeviceTreeRoot();

}  // namespace Tarvelin::platform
