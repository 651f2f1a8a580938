// Serial ports from the Linux kernel's device tree, without libudev:
//
//   <root>/sys/class/tty/<name>            link into /sys/devices/..., one per tty
//   <root>/sys/class/tty/<name>/device     link to the port's device; absent for consoles,
//                                          pseudo-terminals and other virtual ttys
//   <root>/sys/class/tty/<name>/type       UART type of a serial-core port; 0 = no UART there
//   .../<usb device>/idVendor, idProduct   4 hex digits; product = the bus-reported name
//
// ttyUSB (usb-serial) and ttyACM (CDC-ACM) ports exist when their tty exists. Built-in UARTs
// are registered for every possible line (dozens of ttyS), so those count only when the kernel
// found a UART behind them (type non-zero). The USB device is found by walking up from the
// port's device until a directory holds idVendor: one level for ttyACM, two for ttyUSB.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serial/OsSerialPorts.h"
#include "base/WideText.h"

namespace Tarvelin::platform {
namespace {

namespace fs = std::filesystem;

bool readAttribute(const fs::path& file, std::string& value) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    return !in.bad();
}

// Reads a hexadecimal attribute up to the first character that is not a hex digit; 0 when absent.
int readHexAttribute(const fs::path& file) {
    std::string text;
    if (!readAttribute(file, text)) return 0;
    size_t digits = 0;
    while (digits < text.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) return 0;
    return static_cast<int>(std::strtoul(text.substr(0, digits).c_str(), nullptr, 16));
}

bool hasPrefixAndMore(const std::string& name, const char* prefix) {
    const std::string p(prefix);
    return name.size() > p.size() && name.compare(0, p.size(), p) == 0;
}

bool isUsbSerialName(const std::string& name) {
    return hasPrefixAndMore(name, "ttyUSB") || hasPrefixAndMore(name, "ttyACM");
}

// A serial-core port is real when the kernel identified a UART at it.
bool hasUart(const fs::path& classEntry) {
    std::string type;
    if (!readAttribute(classEntry / "type", type) || type.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(type.c_str(), &end, 10);
    return end != type.c_str() && value > 0;
}

// The part of path below root, written as an absolute path of the tree ("/sys/devices/...").
std::string pathInTree(const fs::path& root, const fs::path& path) {
    fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return path.generic_string();
    return "/" + relative.generic_string();
}

bool isInside(const fs::path& root, const fs::path& path) {
    fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

void addUsbDetails(const fs::path& root, const fs::path& device, SerialPortInfo& port) {
    std::error_code ec;
    for (fs::path dir = device; isInside(root, dir); dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec)) {
            port.vid = readHexAttribute(dir / "idVendor");
            port.pid = readHexAttribute(dir / "idProduct");
            std::string product;
            if (readAttribute(dir / "product", product)) port.productName = fromUtf8(product);
            return;
        }
        if (dir == dir.parent_path()) return;
    }
}

}  // namespace

std::string systemDeviceTreeRoot() { return "/"; }

bool listOsSerialPorts(const std::string& deviceTreeRoot, std::vector<SerialPortInfo>& ports) {
    std::error_code ec;
    const fs::path root = fs::canonical(deviceTreeRoot, ec);
    if (ec) return false;
    const fs::path ttyClass = root / "sys" / "class" / "tty";
    fs::directory_iterator entries(ttyClass, ec);
    if (ec) return false;
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        const fs::path classEntry = entry.path();
        std::error_code linkError;
        if (!fs::exists(classEntry / "device", linkError)) continue;
        if (!isUsbSerialName(name) && !hasUart(classEntry)) continue;
        const fs::path device = fs::canonical(classEntry / "device", linkError);
        SerialPortInfo port;
        port.portName = fromUtf8("/dev/" + name);
        port.ftdiIndex = -1;
        if (!linkError) {
            port.instanceId = fromUtf8(pathInTree(root, device));
            addUsbDetails(root, device, port);
        }
        ports.push_back(std::move(port));
    }
    return true;
}

}  // namespace Tarvelin::platform
