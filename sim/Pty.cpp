#include "sim/Pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

bool fail(PtyPair& pair, std::string* error, const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    closePty(pair);
    return false;
}

}  // namespace

bool openPty(PtyPair& pair, std::string* error) {
    pair.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pair.master < 0) return fail(pair, error, "posix_openpt");
    if (grantpt(pair.master) != 0) return fail(pair, error, "grantpt");
    if (unlockpt(pair.master) != 0) return fail(pair, error, "unlockpt");
    char name[128];
    if (ptsname_r(pair.master, name, sizeof name) != 0) return fail(pair, error, "ptsname");
    pair.path = name;

    // Without a slave fd of our own the master reads EIO whenever the PC closes its end.
    pair.slaveHold = ::open(name, O_RDWR | O_NOCTTY);
    if (pair.slaveHold < 0) return fail(pair, error, "open slave");

    // Raw at once: the line discipline must never echo or translate a byte the PC sends.
    termios tio{};
    if (tcgetattr(pair.slaveHold, &tio) != 0) return fail(pair, error, "tcgetattr");
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(pair.slaveHold, TCSANOW, &tio) != 0) return fail(pair, error, "tcsetattr");

    int flags = fcntl(pair.master, F_GETFL);
    if (flags < 0 || fcntl(pair.master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(pair, error, "fcntl");
    return true;
}

void closePty(PtyPair& pair) {
    if (pair.slaveHold >= 0) ::close(pair.slaveHold);
    if (pair.master >= 0) ::close(pair.master);
    pair.slaveHold = pair.master = -1;
}

}  // namespace sim
