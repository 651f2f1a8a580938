// The kernel device events that restart the port list's refresh.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gui/posix/DeviceEventMonitor.h"

namespace {

using namespace Tarvelin;
using namespace std::chrono_literals;

// Puts a zero byte after every field, the last one included: {"a", "b"} becomes the four bytes a,
// 0, b, 0.
std::string uevent(std::initializer_list<std::string> fields) {
    std::string message;
    for (const std::string& field : fields) message += field + '\0';
    return message;
}

TEST(DeviceEvents, TtyAndUsbUeventsCount) {
    const struct {
        std::string message;
        bool counts;
    } cases[] = {
        {uevent({"add@/devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "ACTION=add",
                 "DEVPATH=/devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"}),
         true},
        {uevent({"remove@/devices/pci0000:00/usb1/1-2", "ACTION=remove", "SUBSYSTEM=usb", "DEVTYPE=usb_device"}), true},
        {uevent({"bind@/devices/.../ttyUSB0", "ACTION=bind", "SUBSYSTEM=usb-serial"}), true},
        {uevent({"change@/devices/.../BAT0", "ACTION=change", "SUBSYSTEM=power_supply"}), false},
        {uevent({"add@/devices/.../sdb", "ACTION=add", "SUBSYSTEM=block"}), false},
        {uevent({"add@/devices/.../x", "ACTION=add", "SUBSYSTEM=ttyX"}), false},
        {uevent({"libudev", "ACTION=add", "SUBSYSTEM=tty"}), false},  // udev's re-broadcast, not the kernel's
        {uevent({"add@/devices/x", "ACTION=add"}), false},
        {std::string("add@/devices/x"), false},
        {std::string(), false},
    };
    // Thirty characters of the message are enough to tell which case failed; an empty message just
    // prints nothing.
    for (const auto& c : cases) EXPECT_EQ(isSerialDeviceUevent(c.message), c.counts) << c.message.substr(0, 30);
    EXPECT_TRUE(isSerialDeviceNodeName("ttyUSB0"));
    EXPECT_TRUE(isSerialDeviceNodeName("ttyACM3"));
    // The bare name "tty" has no port behind it, so the prefix alone is not enough.
    EXPECT_FALSE(isSerialDeviceNodeName("tty"));
    EXPECT_FALSE(isSerialDeviceNodeName("sda1"));
}

TEST(DeviceEvents, NewAndRemovedTtyNodesAreReported) {
    char pattern[] = "/tmp/morvane-gui-dev-XXXXXX";
    const std::string dev = mkdtemp(pattern);
    // Atomic because the callback counts while this thread polls.
    std::atomic<int> events{0};
    {
        DeviceEventMonitor monitor([&] { ++events; }, dev);
        ASSERT_TRUE(monitor.watchesDeviceDirectory());
        // Polls for up to 200 times 10 ms, about two seconds, and returns the count either way; a
        // timeout shows up in the caller's expectation.
        auto waitFor = [&](int count) {
            for (int i = 0; i < 200 && events < count; ++i) std::this_thread::sleep_for(10ms);
            return events.load();
        };
        std::ofstream(dev + "/sda1") << "";
        // Nothing can signal that an event did not come, so a wrong one gets 100 ms to arrive.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(events, 0);
        std::ofstream(dev + "/ttyUSB7") << "";
        // At least one, not exactly one: creating a file may be reported more than once.
        EXPECT_GE(waitFor(1), 1);
        // Taken just before the removal, so that the count must rise beyond what the creation
        // gave.
        const int before = events;
        std::filesystem::remove(dev + "/ttyUSB7");
        EXPECT_GT(waitFor(before + 1), before);
    }  // stops promptly with nothing happening
    // Removed only after the monitor is gone, so it does not lose its folder while watching.
    std::filesystem::remove_all(dev);
}

}  // namespace
