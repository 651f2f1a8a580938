#pragma once
// A board on a pseudo-terminal that keeps an EEPROM: "E" <address> answers the stored byte,
// "e" <address> <value> stores it and answers "1", or "0" for an address it refuses. It answers
// the handshake and every other command byte with "1", and can be opened any number of times.
// It records every byte since the last clear (the handshake's too).
#include <array>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/PtyPeer.h"

namespace drivetest {

class EepromBoard : public testsupport::PtyPeer {
public:
    explicit EepromBoard(std::string versionText = "V1.9") : version_(std::move(versionText)) {
        memory_.fill(0xFF);  // a fresh EEPROM
        setRecording(true);
        serveEachByte([this](uint8_t byte) { return answer(byte); });
    }
    ~EepromBoard() override { stopServing(); }

    void setByte(uint8_t address, uint8_t value) {
        std::lock_guard guard(mutex_);
        memory_[address] = value;
    }
    uint8_t byteAt(uint8_t address) {
        std::lock_guard guard(mutex_);
        return memory_[address];
    }
    void refuseWritesTo(uint8_t address) {
        std::lock_guard guard(mutex_);
        refused_.insert(address);
    }

private:
    std::string answer(uint8_t byte) {
        std::lock_guard guard(mutex_);
        switch (state_) {
            case State::ReadAddress:
                state_ = State::Command;
                return std::string(1, static_cast<char>(memory_[byte % memory_.size()]));
            case State::WriteAddress:
                address_ = byte;
                state_ = State::WriteValue;
                return {};
            case State::WriteValue:
                state_ = State::Command;
                if (refused_.count(address_)) return "0";
                memory_[address_ % memory_.size()] = byte;
                return "1";
            case State::Command: break;
        }
        switch (byte) {
            case 'x':
            case 'R': return {};
            case '?': return "1" + version_;
            case '@': return std::string("1\x08\x00\x16", 4);
            case 'E': state_ = State::ReadAddress; return "1";
            case 'e': state_ = State::WriteAddress; return "1";
            default: return "1";
        }
    }

    enum class State { Command, ReadAddress, WriteAddress, WriteValue };
    std::mutex mutex_;
    std::string version_;
    std::array<uint8_t, 64> memory_{};
    std::set<uint8_t> refused_;
    State state_ = State::Command;
    uint8_t address_ = 0;
};

}  // namespace drivetest
