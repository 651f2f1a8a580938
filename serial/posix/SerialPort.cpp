// The COM path on Linux (and other POSIX systems): termios in raw mode, exclusive opening,
// and total time-outs built from poll() against a monotonic deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

#include <cerrno>
#include <chrono>

#include "serial/SerialPort.h"
#include "base/WideText.h"

namespace Tarvelin::platform {
namespace {

using Clock = std::chrono::steady_clock;

SerialResult mapOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case EISDIR:
            return SerialResult::SerialNotFound;
        case EACCES:
        case EPERM:
            return SerialResult::SerialAccessDenied;
        case EBUSY:
        case EWOULDBLOCK:
            return SerialResult::SerialInUse;
        default:
            return SerialResult::SerialFailed;
    }
}

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Moves up to count bytes in one direction until done or the deadline; returns the count moved.
// A raw tty read with VMIN = VTIME = 0 returns 0 when nothing is waiting, so only poll's
// hang-up or error report ends the transfer early.
template <typename Transfer>
size_t transferUntil(int fd, short events, size_t count, uint64_t totalTimeoutMs, Transfer transfer) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalTimeoutMs);
    size_t done = 0;
    short lastEvents = 0;
    while (done < count) {
        ssize_t n = transfer(done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastEvents = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return done;
        if (lastEvents & (POLLHUP | POLLERR)) return done;
        pollfd p{fd, events, 0};
        int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return done;
        lastEvents = p.revents;
        if ((p.revents & events) == 0) return done;
    }
    return done;
}

bool setModemLine(PortHandle handle, int line, bool high) {
    return ioctl(handle, high ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

// Best effort: ask the kernel driver to pass received bytes on at once (the FTDI path sets its
// latency timer to 2 ms for the same reason). Drivers and pseudo-terminals without it are fine.
void requestLowLatency(PortHandle handle) {
#if defined(__linux__) && defined(ASYNC_LOW_LATENCY)
    serial_struct info{};
    if (ioctl(handle, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        ioctl(handle, TIOCSSERIAL, &info);
    }
#else
    (void)handle;
#endif
}

}  // namespace

DevicePath devicePathForPort(const std::wstring& portName) {
    std::string name = toUtf8(portName);
    if (name.find('/') != std::string::npos) return name;
    return "/dev/" + name;
}

SerialResult openSerialPort(const DevicePath& devicePath, PortHandle& handle) {
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return mapOpenError(errno);
    // A serial port is a terminal device. Anything else (a disk image given in the port's
    // place, a pipe, /dev/null) is no port: it is left before a byte is written to it.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || !isatty(fd)) {
        ::close(fd);
        return SerialResult::SerialNotFound;
    }
    // flock keeps out a second holder even when it runs as root; TIOCEXCL also keeps out
    // terminal programs that do not lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? SerialResult::SerialInUse : SerialResult::SerialFailed;
    }
    ioctl(fd, TIOCEXCL);
    handle = fd;
    return SerialResult::SerialOk;
}

void closeSerialPort(PortHandle handle) {
    ioctl(handle, TIOCNXCL);
    ::close(handle);
}

bool configureSerialPort(PortHandle handle, const SerialConfig& config) {
    termios t{};
    if (tcgetattr(handle, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    if (config.ctsFlowControl) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed = config.baudRate == 2000000 ? B2000000 : B0;
    if (speed == B0 || cfsetspeed(&t, speed) != 0) return false;
    if (tcsetattr(handle, TCSANOW, &t) != 0) return false;
    // DTR and RTS held high; RTS is not a handshake line here. Pseudo-terminals have no modem
    // lines, which is not an error.
    setModemLine(handle, TIOCM_DTR, true);
    setModemLine(handle, TIOCM_RTS, true);
    requestLowLatency(handle);
    return true;
}

// termios has no total time-out; readSerialPort and writeSerialPort take theirs per transfer.
bool applySerialTimeouts(PortHandle, const SerialTimeouts&) { return true; }

size_t readSerialPort(PortHandle handle, void* buffer, size_t count, uint64_t totalTimeoutMs) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    return transferUntil(handle, POLLIN, count, totalTimeoutMs,
                         [&](size_t done) { return ::read(handle, bytes + done, count - done); });
}

size_t writeSerialPort(PortHandle handle, const void* buffer, size_t count, uint64_t totalTimeoutMs) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return transferUntil(handle, POLLOUT, count, totalTimeoutMs,
                         [&](size_t done) { return ::write(handle, bytes + done, count - done); });
}

bool purgeSerialPort(PortHandle handle) { return tcflush(handle, TCIOFLUSH) == 0; }

bool setSerialDTR(PortHandle handle, bool high) { return setModemLine(handle, TIOCM_DTR, high); }

bool setSerialRTS(PortHandle handle, bool high) { return setModemLine(handle, TIOCM_RTS, high); }

bool serialBytesWaiting(PortHandle handle, uint32_t& count) {
    int waiting = 0;
    if (ioctl(handle, FIONREAD, &waiting) != 0) return false;
    count = waiting < 0 ? 0 : static_cast<uint32_t>(waiting);
    return true;
}

bool serialCTSHigh(PortHandle handle, bool& high) {
    int lines = 0;
    if (ioctl(handle, TIOCMGET, &lines) != 0) return false;
    high = (lines & TIOCM_CTS) != 0;
    return true;
}

// Linux sizes its tty queues itself; the request has no equivalent.
void setSerialQueueSizes(PortHandle, uint32_t, uint32_t) {}

}  // namespace Tarvelin::platform
