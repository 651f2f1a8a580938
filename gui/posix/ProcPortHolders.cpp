// Holders of a serial device from /proc, without root for the caller's own processes:
//
//   /proc/locks         "1: FLOCK  ADVISORY  WRITE 4242 00:05:1090 0 EOF"
//                       pid, then the locked file as major:minor (hex) of its file system and
//                       its inode; "-> " lines are waiters, not holders
//   /proc/<pid>/fd/*    links to the open files; stat() through them gives the device
//   /proc/<pid>/exe     the executable (unreadable for other users' processes)
//   /proc/<pid>/comm    the short name, when exe cannot be read
//   /proc/<pid>/cmdline argv[0]; under Wine the Windows program's own name
//
// The lock owner comes first: that is the process our open collided with. The other processes
// with the device open follow (a terminal program need not lock).
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/WideText.h"
#include "gui/PortHolders.h"
#include "serial/SerialPort.h"

namespace Tarvelin {
namespace {

bool isNumber(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<pid_t> lockOwners(const struct stat& device) {
    std::vector<pid_t> owners;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->") continue;
        if (!(fields >> mode >> access >> pid >> file) || pid <= 0) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (makedev(major, minor) == device.st_dev && inode == device.st_ino) owners.push_back(static_cast<pid_t>(pid));
    }
    return owners;
}

bool holdsOpen(const std::string& pidDirectory, const struct stat& device) {
    const std::string fdDirectory = pidDirectory + "/fd";
    DIR* fds = opendir(fdDirectory.c_str());
    if (!fds) return false;
    bool found = false;
    while (const dirent* entry = readdir(fds)) {
        if (!isNumber(entry->d_name)) continue;
        struct stat target {};
        if (stat((fdDirectory + "/" + entry->d_name).c_str(), &target) == 0 && sameFile(target, device)) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

std::string lastPathPart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string executableName(pid_t pid) {
    const std::string directory = "/proc/" + std::to_string(pid);
    char target[4096];
    const ssize_t length = readlink((directory + "/exe").c_str(), target, sizeof target - 1);
    std::string name = length > 0 ? lastPathPart(std::string(target, static_cast<size_t>(length))) : std::string();
    if (name.empty() || name.rfind("wine", 0) == 0) {
        std::ifstream cmdline(directory + "/cmdline", std::ios::binary);
        std::string argument0;
        std::getline(cmdline, argument0, '\0');
        const std::string program = lastPathPart(argument0);
        const bool windowsProgram = argument0.find('\\') != std::string::npos ||
                                    (program.size() > 4 && strcasecmp(program.c_str() + program.size() - 4, ".exe") == 0);
        if (!program.empty() && (name.empty() || windowsProgram)) name = program;
    }
    if (name.empty()) name = firstLine(directory + "/comm");
    return name;
}

}  // namespace

PortHolderSearch findPortHolders(const std::wstring& portName) {
    PortHolderSearch search;
    search.holdersOnly = true;
    // An FTDI adapter reached through D2XX has no device node of its own to look for.
    if (portName.rfind(L"FTDI:", 0) == 0) return search;
    struct stat device {};
    if (stat(platform::devicePathForPort(portName).c_str(), &device) != 0) return search;

    const pid_t self = getpid();
    std::vector<pid_t> holders;
    for (pid_t owner : lockOwners(device))
        if (owner != self) holders.push_back(owner);
    if (DIR* processes = opendir("/proc")) {
        while (const dirent* entry = readdir(processes)) {
            if (!isNumber(entry->d_name)) continue;
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid == self) continue;
            bool listed = false;
            for (pid_t holder : holders) listed = listed || holder == pid;
            if (!listed && holdsOpen(std::string("/proc/") + entry->d_name, device)) holders.push_back(pid);
        }
        closedir(processes);
    }
    for (pid_t holder : holders) {
        const std::string name = executableName(holder);
        if (!name.empty()) search.executables.push_back(fromUtf8(name));
    }
    return search;
}

}  // namespace Tarvelin
