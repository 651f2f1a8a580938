#pragma once
// A scripted board for the flux writers on a pseudo-terminal: the handshake, the disk check,
// the speed, seeks and sides, the erases and the flux write "W", whose status bytes come from
// a list the test gives (one per write, "1" once the list is used up). It records the command
// letters in order and every flux write's header and data.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/Handshake.h"
#include "tests/support/PtyPeer.h"

namespace Tarvelin::testing {

struct FluxWriteSeen {
    int cylinder;
    int head;  // 0 lower, 1 upper
    uint32_t offsetTicks;
    uint8_t indexAligned;
    size_t dataBytes;  // first byte, groups, filler group
};

class FluxScriptedBoard : public testsupport::PtyPeer {
public:
    explicit FluxScriptedBoard(std::string statuses = {}, std::string version = "V1.9", uint8_t build = 22)
        : statuses_(std::move(statuses)), handshake_(version, std::string("\x08\x00", 2) + char(build)) {
        serve([this] { loop(); });
    }
    ~FluxScriptedBoard() override { stopServing(); }

    // The command letters after the handshake: "^", "P", "=", "]", "[", "X", "w", "W".
    std::string commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    std::vector<FluxWriteSeen> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    bool next(uint8_t& byte) {
        const int b = readByte(Forever);
        if (b < 0) return false;
        byte = uint8_t(b);
        return true;
    }

    void loop() {
        for (uint8_t c = 0; next(c);) {
            if (!handshake_.done()) {
                send(handshake_.answer(c));
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(char(c));
            }
            uint8_t digits[3] = {};
            switch (c) {
                case '^': send("1#"); break;            // disk in, not protected
                case 'P': send("1300.00\n"); break;
                case '=':
                    if (!next(digits[0]) || !next(digits[1]) || !next(digits[2])) return;
                    cylinder_ = (digits[0] - '0') * 10 + (digits[1] - '0');
                    send("11#");
                    break;
                case '[': head_ = 1; send("1"); break;
                case ']': head_ = 0; send("1"); break;
                case 'X':
                case 'w': send("1Y1"); break;
                case 'W':
                    if (!fluxWrite()) return;
                    break;
                default: send("1"); break;
            }
        }
    }

    bool fluxWrite() {
        send("1Y");
        uint8_t header[4];
        for (uint8_t& b : header)
            if (!next(b)) return false;
        size_t bytes = 0;
        uint8_t b = 0;
        if (!next(b)) return false;
        ++bytes;
        // Groups of five until the one of eight fillers, all bits set.
        for (bool filler = false; !filler;) {
            filler = true;
            for (int i = 0; i < 5; ++i) {
                if (!next(b)) return false;
                filler &= b == 0xFF;
                ++bytes;
            }
        }
        char status = '1';
        {
            std::lock_guard lock(mutex_);
            const uint32_t ticks = uint32_t(header[0] | header[1] << 8 | header[2] << 16);
            writes_.push_back({cylinder_, head_, ticks, header[3], bytes});
            if (writes_.size() <= statuses_.size()) status = statuses_[writes_.size() - 1];
        }
        send(std::string(1, status));
        return true;
    }

    const std::string statuses_;
    testsupport::Handshake handshake_;
    int cylinder_ = 0;
    int head_ = 0;
    std::mutex mutex_;
    std::string commands_;
    std::vector<FluxWriteSeen> writes_;
};

}  // namespace Tarvelin::testing
