#pragma once
// A small kernel device tree in a temporary directory, laid out as sysfs lays it out:
// real directories under sys/devices, relative links in sys/class/tty and for each "device".
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace morvane_test {

class DeviceTreeFixture {
public:
    DeviceTreeFixture() {
        char pattern[] = "/tmp/morvane-sysfs-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/sys/class/tty");
    }
    ~DeviceTreeFixture() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DeviceTreeFixture(const DeviceTreeFixture&) = delete;
    DeviceTreeFixture& operator=(const DeviceTreeFixture&) = delete;

    const std::string& root() const { return root_; }

    // A USB device (e.g. "usb1/1-2") with its vendor, product and optional product string.
    // Empty vendor or product texts leave those files out.
    std::string usbDevice(const std::string& busPath, const std::string& idVendor, const std::string& idProduct,
                          const std::string& product) {
        const std::string dir = "sys/devices/pci0000:00/0000:00:14.0/" + busPath;
        if (!idVendor.empty()) write(dir + "/idVendor", idVendor + "\n");
        if (!idProduct.empty()) write(dir + "/idProduct", idProduct + "\n");
        if (!product.empty()) write(dir + "/product", product + "\n");
        return dir;
    }

    // ttyUSB: usb device / interface / usb-serial port / tty/<name>; device = the usb-serial port.
    void usbSerialPort(const std::string& usbDir, const std::string& name) {
        const std::string interface = usbDir + "/" + leaf(usbDir) + ":1.0";
        write(interface + "/bInterfaceNumber", "00\n");
        const std::string port = interface + "/" + name;
        driver(port, "ftdi_sio");
        tty(port, name);
    }

    // ttyACM: usb device / interface / tty/<name>; device = the interface.
    void acmPort(const std::string& usbDir, const std::string& name) {
        const std::string interface = usbDir + "/" + leaf(usbDir) + ":1.0";
        driver(interface, "cdc_acm");
        tty(interface, name);
    }

    // A serial-core port (built-in UART): device/tty/<name> with its UART type attribute;
    // an empty type leaves the attribute out.
    void uartPort(const std::string& deviceDir, const std::string& name, const std::string& type) {
        driver(deviceDir, "port");
        const std::string ttyDir = tty(deviceDir, name);
        if (!type.empty()) write(ttyDir + "/type", type + "\n");
    }

    // A virtual tty (console, pseudo-terminal multiplexer): no device link.
    void virtualTty(const std::string& name) {
        const std::string dir = "sys/devices/virtual/tty/" + name;
        write(dir + "/dev", "4:1\n");
        link("sys/class/tty/" + name, "../../devices/virtual/tty/" + name);
    }

    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = root_ + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    void link(const std::string& relative, const std::string& target) {
        const std::filesystem::path path = root_ + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_directory_symlink(target, path);
    }

private:
    static std::string leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // Relative path from directory `from` up to the tree root.
    static std::string up(const std::string& from) {
        std::string result;
        for (char c : from + "/")
            if (c == '/') result += "../";
        return result;
    }

    void driver(const std::string& deviceDir, const std::string& name) {
        std::filesystem::create_directories(root_ + "/sys/bus/drivers/" + name);
        std::filesystem::create_directories(root_ + "/" + deviceDir);
        link(deviceDir + "/driver", up(deviceDir) + "sys/bus/drivers/" + name);
    }

    // deviceDir/tty/<name> with its "device" link, and the class entry pointing at it.
    std::string tty(const std::string& deviceDir, const std::string& name) {
        const std::string ttyDir = deviceDir + "/tty/" + name;
        write(ttyDir + "/dev", "188:0\n");
        link(ttyDir + "/device", "../../../" + leaf(deviceDir));
        link("sys/class/tty/" + name, "../../" + ttyDir.substr(std::string("sys/").size()));
        return ttyDir;
    }

    std::string root_;
};

}  // namespace morvane_test
