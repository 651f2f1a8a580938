/*
 * Moves bytes between the pty master and the firmware, recording in the log what was really read
 * or written. Incoming bytes pass through fill() into a queue that readByte() drains; send()
 * applies the link faults, writes, and then paces. Waits also poll the wake descriptor and recheck
 * the stop flag, so both directions give up once the board is stopping.
 */
#include "sim/Line.h"

#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sim {

Line::Line(int masterFd, int wakeFd, const std::atomic<bool>& stopping, WireLog& log)
    : master_(masterFd), wake_(wakeFd), stopping_(stopping), log_(log) {}

bool Line::fill(int timeoutMs) {
    uint8_t chunk[4096];
    for (;;) {
        ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            log_.add(true, chunk, size_t(n));
            input_.insert(input_.end(), chunk, chunk + n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (timeoutMs == 0 || stopping_) return false;
        // EAGAIN, or EIO while no slave is open (cannot happen while we hold one): wait.
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // An endless wait is cut into 200 ms slices, so the stop flag is looked at again even if
        // no event arrives.
        int r = ::poll(fds, 2, timeoutMs < 0 ? 200 : timeoutMs);
        if (stopping_) return false;
        if (r == 0 && timeoutMs >= 0) return false;
        // A hang-up makes poll return at once each time; the short sleep keeps this loop from
        // spinning.
        if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP)) && !(fds[0].revents & POLLIN))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (timeoutMs > 0) timeoutMs = 0;  // one more read attempt after the wait
    }
}

Line::Read Line::readByte(uint8_t& byte, int timeoutMs) {
    while (input_.empty()) {
        if (stopping_) return Read::Stopped;
        if (!fill(timeoutMs)) {
            if (stopping_) return Read::Stopped;
            if (timeoutMs >= 0) return Read::Timeout;
        }
    }
    byte = input_.front();
    input_.pop_front();
    return Read::Byte;
}

bool Line::inputWaiting() {
    if (!input_.empty()) return true;
    fill(0);
    return !input_.empty();
}

void Line::discardInput() {
    while (fill(0)) {
    }
    input_.clear();
}

void Line::pace(size_t count) {
    if (!faults_.realtime) return;
    auto now = std::chrono::steady_clock::now();
    // Idle time earns no credit: a late reply starts from now instead of bursting to catch up.
    if (paceUntil_ < now) paceUntil_ = now;
    paceUntil_ += std::chrono::microseconds(5) * count;  // 10 bits per byte at 2 Mbit/s
    std::this_thread::sleep_until(paceUntil_);
}

bool Line::send(const uint8_t* data, size_t count) {
    std::vector<uint8_t> out(data, data + count);
    if (faults_.corruptEveryNth > 0) {
        for (size_t i = 0; i < out.size(); ++i)
            if ((sent_ + i + 1) % uint64_t(faults_.corruptEveryNth) == 0) out[i] ^= 0x10;
    }
    if (faults_.silenceAfterBytes >= 0) {
        uint64_t limit = uint64_t(faults_.silenceAfterBytes);
        // With a limit of 1000 and 990 already sent, 20 new bytes leave 10 to write, and the count
        // still ends at 1010.
        size_t allowed = sent_ >= limit ? 0 : size_t(std::min<uint64_t>(limit - sent_, out.size()));
        sent_ += out.size() - allowed;  // the lost bytes still count as sent by the board
        out.resize(allowed);
    }
    size_t done = 0;
    while (done < out.size()) {
        if (stopping_) return false;
        ssize_t n = ::write(master_, out.data() + done, out.size() - done);
        if (n > 0) {
            log_.add(false, out.data() + done, size_t(n));
            done += size_t(n);
            sent_ += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The PC is not reading (or has closed the port): keep taking its bytes while we wait.
        pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, 50);
        // If both ends only wrote, both buffers could fill and neither side would move on.
        fill(0);
    }
    pace(out.size());
    return !stopping_;
}

}  // namespace sim
