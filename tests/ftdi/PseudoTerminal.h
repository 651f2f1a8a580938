#pragma once
// A bare pseudo-terminal for tests that need a device path but no board behind it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace morvane_test {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }

private:
    int master_ = -1;
    std::string path_;
};

}  // namespace morvane_test
