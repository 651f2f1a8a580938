#pragma once
// A child process of the test program that opens a port's device, optionally locks it as the
// board link does, and waits until it is killed: another application holding the port.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace morvane_test {

class PortHoldingChild {
public:
    PortHoldingChild(const std::string& path, bool lock) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            const bool held = fd >= 0 && (!lock || flock(fd, LOCK_EX | LOCK_NB) == 0);
            const char byte = held ? '1' : '0';
            [[maybe_unused]] ssize_t written = write(ready[1], &byte, 1);
            for (;;) pause();
        }
        char byte = 0;
        if (pid_ > 0 && read(ready[0], &byte, 1) == 1) ok_ = byte == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~PortHoldingChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PortHoldingChild(const PortHoldingChild&) = delete;
    PortHoldingChild& operator=(const PortHoldingChild&) = delete;

    bool ok() const { return ok_; }

    // The name the child is found by: the test program's executable.
    static std::string executableName() { return std::filesystem::read_symlink("/proc/self/exe").filename().string(); }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace morvane_test
