#pragma once
// A scripted board for the flux write ("W") and the SCP and IPF writers around it, on a
// pseudo-terminal. It answers the handshake and the drive commands the writers use, plays the
// "W" exchange with the replies a test chooses, and records every command and each flux write
// with where the head was. It can hold back what the PC sends (the terminal's output is
// suspended), so that the PC's header is not taken, or go away after the header, so that the
// data is not.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"

namespace Tarvelin::testing {

struct FluxScript {
    std::string version = "V1.9";
    uint8_t build = 22;
    uint8_t features = 0x08;         // density detection
    char accept = '1';               // first reply to "W"
    char ready = 'Y';                // then "Y" ready, "N" write protected, another byte; ' ' nothing
    bool holdHeader = false;         // the PC's output is held from before "Y" on
    bool hangUpAfterHeader = false;  // the board goes away once it has the header
    std::string statuses = "1";      // status after each write in turn, the last one repeated; ' ' nothing
    char density = 'D';              // answer to "T"
    std::string rpm = "300.00";      // answer to "P"
    bool noDisk = false;             // "^" answers "#"
};

struct FluxWriteSeen {
    int cylinder = 0;
    int head = 0;  // 0 lower, 1 upper
    std::array<uint8_t, 4> header{};
    std::vector<uint8_t> data;  // first byte, the groups, the filler group

    // The header: where the write starts after the index, in 62.5 ns ticks (three bytes, low
    // byte first), then whether it starts at the index pulse.
    uint32_t offsetTicks() const { return uint32_t(header[0] | header[1] << 8 | header[2] << 16); }
    uint8_t indexAligned() const { return header[3]; }
};

class FluxWriteScriptedBoard {
public:
    explicit FluxWriteScriptedBoard(FluxScript script = {}) : script_(std::move(script)) {
        if (pty_.master() >= 0) fcntl(pty_.master(), F_SETFL, fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
        // A second descriptor of the PC's end, opened before the PC may make the line its own.
        flow_ = ::open(pty_.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        thread_ = std::thread([this] { loop(); });
    }
    ~FluxWriteScriptedBoard() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        release();
        if (flow_ >= 0) ::close(flow_);
    }
    FluxWriteScriptedBoard(const FluxWriteScriptedBoard&) = delete;
    FluxWriteScriptedBoard& operator=(const FluxWriteScriptedBoard&) = delete;

    std::wstring port() const { return pty_.widePath(); }
    // Lets what the PC sends through again after a hold.
    void release() {
        if (flow_ >= 0) tcflow(flow_, TCOON);
    }
    // Every command byte after the handshake, in order (a seek's digits are not commands).
    std::string commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    std::vector<FluxWriteSeen> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // The bytes the PC sent after the handshake.
    std::vector<uint8_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    // The next byte from the PC; false once the board stops.
    bool next(uint8_t& byte) {
        while (next_ == filled_) {
            if (stop_ || hungUp_) return false;
            pollfd p{pty_.master(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                const ssize_t got = ::read(pty_.master(), buffer_, sizeof buffer_);
                if (got > 0) next_ = 0, filled_ = size_t(got);
            }
        }
        byte = buffer_[next_++];
        if (recording_) {
            std::lock_guard lock(mutex_);
            sent_.push_back(byte);
        }
        return true;
    }
    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size() && !stop_) {
            const ssize_t n = ::write(pty_.master(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else {
                pollfd p{pty_.master(), POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
    }
    void hold() {
        if (flow_ >= 0) tcflow(flow_, TCOOFF);
    }
    // The board goes away: the master end closes (what stands in its place is /dev/null, which
    // the pair closes later), so the PC's writes fail at once. The board serves no more.
    void hangUp() {
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing >= 0) {
            dup2(nothing, pty_.master());
            ::close(nothing);
        }
        hungUp_ = true;
    }

    void loop() {
        uint8_t c = 0;
        while (next(c)) {
            if (recording_) {
                std::lock_guard lock(mutex_);
                commands_.push_back(char(c));
            }
            switch (c) {
                case 'x':
                case 'R': break;
                case '?':
                    send("1" + script_.version);
                    // Firmware before 1.9 has no feature query: the handshake ends here.
                    if (script_.version < "V1.9") recording_ = true;
                    break;
                case '@':
                    send(std::string("1") + char(script_.features) + char(0) + char(script_.build));
                    recording_ = true;
                    break;
                case '=': {
                    uint8_t digits[3] = {};
                    if (!next(digits[0]) || !next(digits[1]) || !next(digits[2])) return;
                    cylinder_ = (digits[0] - '0') * 10 + (digits[1] - '0');
                    send(std::string("1") + (script_.noDisk ? '0' : '1') + '#');
                    break;
                }
                case '.':
                    cylinder_ = 0;
                    send("1");
                    break;
                case '[':
                    head_ = 1;
                    send("1");
                    break;
                case ']':
                    head_ = 0;
                    send("1");
                    break;
                case '^': send(std::string(script_.noDisk ? "#" : "1") + '#'); break;
                case 'P': send("1" + script_.rpm + "\n"); break;
                case 'T': send(std::string("1") + script_.density); break;
                case 'X':
                case 'w': send("1x1"); break;
                case 'W': fluxWrite(); break;
                default: send("1"); break;
            }
        }
    }

    void fluxWrite() {
        send(std::string(1, script_.accept));
        if (script_.accept != '1') return;
        if (script_.holdHeader) hold();
        if (script_.ready != ' ') send(std::string(1, script_.ready));
        if (script_.ready != 'Y' || script_.holdHeader) return;
        FluxWriteSeen seen{cylinder_, head_, {}, {}};
        for (uint8_t& b : seen.header)
            if (!next(b)) return;
        if (script_.hangUpAfterHeader) {
            // Long enough for the PC to fill the line's buffers and wait with the rest.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return hangUp();
        }
        uint8_t b = 0;
        if (!next(b)) return;
        seen.data.push_back(b);
        // Groups of five bytes up to the group of eight fillers, which packs as five 0xFF.
        for (int filler = 0; filler < 5;) {
            std::array<uint8_t, 5> group{};
            filler = 0;
            for (uint8_t& g : group) {
                if (!next(g)) return;
                filler += g == 0xFF;
            }
            seen.data.insert(seen.data.end(), group.begin(), group.end());
        }
        char status = script_.statuses.empty() ? '1' : script_.statuses.back();
        {
            std::lock_guard lock(mutex_);
            if (writes_.size() < script_.statuses.size()) status = script_.statuses[writes_.size()];
            writes_.push_back(std::move(seen));
        }
        if (status != ' ') send(std::string(1, status));
    }

    FluxScript script_;
    testsupport::PtyPair pty_;
    int flow_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> recording_{false};
    bool hungUp_ = false;
    uint8_t buffer_[4096] = {};
    size_t next_ = 0, filled_ = 0;
    int cylinder_ = 0;
    int head_ = 1;
    std::mutex mutex_;
    std::string commands_;
    std::vector<uint8_t> sent_;
    std::vector<FluxWriteSeen> writes_;
};

}  // namespace Tarvelin::testing
