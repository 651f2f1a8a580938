/*
 * Opens the board's pty as a raw terminal and moves bytes over it with time limits, so a board
 * that stops answering makes a test fail instead of hang. All waiting is done with poll(); the
 * reading calls return what they have when the line goes quiet, and the caller judges by size or
 * content. streamBytes builds a whole stream session from these calls: start, take, stop, check
 * the end.
 */
#include "RawPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

RawPort::RawPort(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    // With both at zero read() returns at once with what is there, which leaves the waiting to
    // poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &tio);
    tcflush(fd_, TCIOFLUSH);
}

RawPort::~RawPort() { close(); }

void RawPort::close() {
    if (fd_ >= 0) ::close(fd_);
    // The destructor calls close() again; the -1 keeps it from closing a descriptor number that
    // may have been reused.
    fd_ = -1;
}

bool RawPort::write(const std::string& bytes) {
    return write(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool RawPort::write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            // The line takes no more for now: wait up to 2 s for room, then send the rest.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            continue;
        }
        done += size_t(n);
    }
    return true;
}

std::vector<uint8_t> RawPort::read(size_t count, int idleMs) {
    std::vector<uint8_t> out;
    out.reserve(count);
    uint8_t buf[65536];
    while (out.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        // The limit starts anew with each chunk, so it bounds the silence and not the total time.
        if (::poll(&p, 1, idleMs) <= 0) break;
        size_t want = count - out.size();
        if (want > sizeof buf) want = sizeof buf;
        ssize_t n = ::read(fd_, buf, want);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::string RawPort::readText(size_t count, int idleMs) {
    auto b = read(count, idleMs);
    return std::string(b.begin(), b.end());
}

std::vector<uint8_t> RawPort::readAll(int idleMs) { return read(size_t(1) << 30, idleMs); }

std::vector<uint8_t> RawPort::readUntil(const std::string& marker, size_t maxBytes, int idleMs) {
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    while (out.size() < maxBytes) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, idleMs) <= 0) break;
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        if (out.size() >= marker.size() &&
            std::equal(marker.begin(), marker.end(), out.end() - long(marker.size())))
            break;
        // The marker may sit inside this chunk with nothing after it yet.
        if (out.size() >= marker.size()) {
            // Only the new bytes and one marker length before them are searched, which still finds
            // a marker split over two chunks.
            auto it = std::search(out.end() - long(std::min(out.size(), size_t(n) + marker.size())), out.end(),
                                  marker.begin(), marker.end());
            if (it != out.end()) {
                // Bytes behind the marker are already off the line, so they are lost to later
                // reads.
                out.erase(it + long(marker.size()), out.end());
                break;
            }
        }
    }
    return out;
}

std::vector<uint8_t> streamBytes(RawPort& pc, const char* command, size_t bytes) {
    pc.write(command);
    EXPECT_EQ(pc.readText(1), "1");
    auto data = pc.read(bytes);
    pc.write("x");
    // Samples sent before the "x" took effect still arrive first, hence the large limit.
    auto tail = pc.readUntil("XYZx1", 1 << 22);
    const std::string text(tail.begin(), tail.end());
    EXPECT_TRUE(text.ends_with("XYZx1")) << "the stream did not end with its marker";
    return data;
}

std::string uniqueTempPath(const std::string& name) {
    return testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

}  // namespace simtest
