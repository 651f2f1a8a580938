#pragma once
// The kernel's word that devices came or went, without libudev: the kernel's own uevents on
// a netlink socket, and new or removed tty nodes in /dev (watched with inotify, for systems
// where uevents do not reach the program, such as containers).
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace Tarvelin {

// True for a kernel uevent ("ACTION@DEVPATH\0KEY=VALUE\0...") of a tty or USB device.
bool isSerialDeviceUevent(std::string_view message);
// True for a device node name that may be a serial port ("ttyUSB0", "ttyACM1", ...).
bool isSerialDeviceNodeName(std::string_view name);

class DeviceEventMonitor {
public:
    // Calls onEvent on the monitor's own thread for every event that may change the serial
    // ports, until the monitor is destroyed. deviceDirectory is "/dev" on a real machine.
    explicit DeviceEventMonitor(std::function<void()> onEvent, std::string deviceDirectory = "/dev");
    ~DeviceEventMonitor();
    DeviceEventMonitor(const DeviceEventMonitor&) = delete;
    DeviceEventMonitor& operator=(const DeviceEventMonitor&) = delete;

    // What is being watched (either may be missing, e.g. without netlink permission).
    bool watchesUevents() const { return netlink_ >= 0; }
    bool watchesDeviceDirectory() const { return watch_ >= 0; }

private:
    void run();

    std::function<void()> onEvent_;
    int netlink_ = -1;
    int inotify_ = -1;
    int watch_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace Tarvelin
