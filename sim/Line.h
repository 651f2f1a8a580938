#pragma once
// The board's end of the serial line: buffered reads and writes on the pty master that give up
// as soon as the board is told to stop, with the link faults that live on the wire itself.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "sim/WireLog.h"

namespace sim {

struct LineFaults {
    int64_t silenceAfterBytes = -1;  // adapter unplugged: nothing reaches the PC after this many bytes
    int corruptEveryNth = 0;         // every Nth byte to the PC arrives with a bit flipped
    bool realtime = false;           // pace replies at 2,000,000 bit/s, 10 bits per byte
};

class Line {
public:
    enum class Read { Byte, Timeout, Stopped };

    Line(int masterFd, int wakeFd, const std::atomic<bool>& stopping, WireLog& log);

    void setFaults(const LineFaults& faults) { faults_ = faults; }

    // timeoutMs < 0 waits until a byte arrives or the board stops.
    Read readByte(uint8_t& byte, int timeoutMs = -1);
    // True when a byte is already waiting; never blocks.
    bool inputWaiting();
    // Drops everything the PC has sent so far.
    void discardInput();

    // False only when the board is stopping.
    bool send(const uint8_t* data, size_t count);
    bool send(std::string_view text) { return send(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
    bool sendByte(uint8_t byte) { return send(&byte, 1); }

    uint64_t bytesSent() const { return sent_; }
    bool stopping() const { return stopping_.load(); }

private:
    // Reads what the master has into the buffer; waits up to timeoutMs for something.
    bool fill(int timeoutMs);
    void pace(size_t count);

    int master_;
    int wake_;
    const std::atomic<bool>& stopping_;
    WireLog& log_;
    LineFaults faults_;
    std::deque<uint8_t> input_;
    uint64_t sent_ = 0;
    std::chrono::steady_clock::time_point paceUntil_{};
};

}  // namespace sim
