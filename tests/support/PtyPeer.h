#pragma once
// The board's end of a pseudo-terminal, served on a thread of its own. A board built on it
// takes the PC's bytes with readByte() (the line is read in blocks, handed out a byte at a
// time), answers with send(), and records what the PC sent while recording is on.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"

namespace testsupport {

class PtyPeer {
public:
    static constexpr int Forever = -1;

    PtyPeer() {
        // Non-blocking, so that a reply the PC never reads cannot keep the peer from stopping.
        if (pty_.master() >= 0) fcntl(pty_.master(), F_SETFL, fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
    }
    virtual ~PtyPeer() { stopServing(); }

    const std::string& path() const { return pty_.path(); }
    std::wstring widePath() const { return pty_.widePath(); }

    // Sends all the bytes, unless the peer stops first. Any thread may send, e.g. a late reply.
    void send(const std::string& bytes) { send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    void send(const std::vector<uint8_t>& bytes) { send(bytes.data(), bytes.size()); }

    // The next byte from the PC, or -1 after timeoutMs (Forever waits) or once the peer stops.
    // Only the serving thread reads.
    int readByte(int timeoutMs = 2000) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        while (next_ == filled_) {
            if (stop_) return -1;
            int wait = 20;  // short slices, so a stop is seen soon
            if (timeoutMs != Forever) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                wait = static_cast<int>(std::clamp<long long>(left.count(), 0, 20));
            }
            pollfd p{pty_.master(), POLLIN, 0};
            if (poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
                const ssize_t got = ::read(pty_.master(), buffer_, sizeof buffer_);
                if (got > 0) {
                    next_ = 0;
                    filled_ = static_cast<size_t>(got);
                }
            } else if (timeoutMs != Forever && Clock::now() >= deadline) {
                return -1;
            }
        }
        const uint8_t byte = buffer_[next_++];
        if (recording_) {
            std::lock_guard lock(mutex_);
            received_.push_back(static_cast<char>(byte));
        }
        return byte;
    }
    // A byte from the PC if one is waiting now, else -1.
    int pollByte() { return readByte(0); }
    bool stopping() const { return stop_; }

    // The bytes recorded so far.
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<uint8_t> receivedBytes() {
        std::lock_guard lock(mutex_);
        return std::vector<uint8_t>(received_.begin(), received_.end());
    }
    void clearReceived() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

protected:
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    // Starts the serving thread. A derived board starts it last in its constructor and calls
    // stopServing() first in its destructor, as the loop uses the board's members.
    void serve(std::function<void()> loop) { thread_ = std::thread(std::move(loop)); }
    // Serves by answering each byte from the PC with the bytes `answer` returns for it.
    void serveEachByte(std::function<std::string(uint8_t)> answer) {
        serve([this, answer = std::move(answer)] {
            for (int byte; (byte = readByte(Forever)) >= 0;) send(answer(static_cast<uint8_t>(byte)));
        });
    }
    void stopServing() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void send(const uint8_t* data, size_t size) {
        size_t done = 0;
        while (done < size && !stop_) {
            const ssize_t n = ::write(pty_.master(), data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                pollfd p{pty_.master(), POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
    }

    PtyPair pty_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> recording_{false};
    uint8_t buffer_[4096] = {};
    size_t next_ = 0, filled_ = 0;
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace testsupport
