#pragma once
// A scripted stand-in for the board's side of the track write exchange, on a pseudo-terminal.
// It answers the version handshake and the drive commands, and plays the write and flux-erase
// exchanges with the replies a test chooses, recording every byte the PC sent and each track
// written (where the head was, the form, the index-align byte and the data).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/PtyPeer.h"

namespace Tarvelin::testing {

struct WriteScript {
    std::string version = "V1.9";
    uint8_t build = 22;
    char accept = '1';     // first reply to ">", "}" and "w"
    char ready = 'Y';      // "Y" ready or "N" write protected ("w": its middle byte)
    char go = '!';         // after the header
    char status = '1';     // after the data; 0 says nothing
    bool protectedDisk = false;  // refuses "~" with "0"
    bool noDisk = false;         // "^" answers "#"
    bool hdDisk = false;         // "T" answers "H"
};

struct WrittenTrack {
    int cylinder;
    int head;       // 0 lower, 1 upper
    char command;   // ">" or "}"
    uint8_t indexAlign;
    std::vector<uint8_t> data;
};

class WriteScriptedBoard : public testsupport::PtyPeer {
public:
    explicit WriteScriptedBoard(WriteScript script = {}) : script_(script) {
        serve([this] { loop(); });
    }
    ~WriteScriptedBoard() override { stopServing(); }

    std::wstring path() const { return widePath(); }

    // Bytes the PC sent after the handshake and the density command.
    std::vector<uint8_t> received() { return receivedBytes(); }
    // The data block of the last write exchange (after "!").
    std::vector<uint8_t> lastData() {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    int writes() const { return writes_; }
    std::vector<WrittenTrack> tracks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return tracks_;
    }
    // Every command byte that began an exchange, in order ("=" seeks, "X" erases ...).
    std::string commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    // The next byte from the PC; false once the board stops.
    bool readByte(uint8_t& byte) {
        const int b = PtyPeer::readByte(PtyPeer::Forever);
        if (b < 0) return false;
        byte = uint8_t(b);
        return true;
    }

    void loop() {
        uint8_t c = 0;
        while (readByte(c)) {
            if (recording()) {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(char(c));
            }
            uint8_t digits[3] = {};
            switch (c) {
                case 'x': case 'R': break;
                case '?': send("1" + script_.version); break;
                case '@': send(std::string("1") + char(0x08) + char(0) + char(script_.build)); break;
                case 'D': case 'H':
                    hd_ = c == 'H';
                    send("1");
                    setRecording(true);
                    break;
                case '>': case '}': writeExchange(char(c)); break;
                case '=':
                    if (!readByte(digits[0]) || !readByte(digits[1]) || !readByte(digits[2])) return;
                    cylinder_ = (digits[0] - '0') * 10 + (digits[1] - '0');
                    send(std::string("11") + (script_.protectedDisk ? '1' : '#'));
                    break;
                case '#':
                    if (!readByte(digits[0]) || !readByte(digits[1])) return;
                    cylinder_ = (digits[0] - '0') * 10 + (digits[1] - '0');
                    send("1");
                    break;
                case '.': cylinder_ = 0; send("1"); break;
                case '[': head_ = 1; send("1"); break;
                case ']': head_ = 0; send("1"); break;
                case '~': setRecording(true); send(script_.protectedDisk ? "0" : "1"); break;
                case '^': send(std::string(script_.noDisk ? "#" : "1") + (script_.protectedDisk ? '1' : '#')); break;
                case 'T': send(std::string("1") + (script_.hdDisk ? 'H' : 'D')); break;
                case 'X': send(script_.protectedDisk ? "1N" : "1x1"); break;
                case 'w':
                    // A protected disk ends the exchange at "N".
                    send(std::string(1, script_.accept) + script_.ready + (script_.ready == 'N' ? "" : "1"));
                    break;
                default: send("1"); break;
            }
        }
    }

    void writeExchange(char command) {
        ++writes_;
        send(std::string(1, script_.accept));
        if (script_.accept != '1') return;
        send(std::string(1, script_.ready));
        if (script_.ready != 'Y') return;
        size_t length = 0;
        uint8_t b = 0;
        if (!hd_) {
            uint8_t high = 0, low = 0;
            if (!readByte(high) || !readByte(low)) return;
            length = size_t(high) << 8 | low;
        }
        if (!readByte(b)) return;  // index align
        const uint8_t indexAlign = b;
        send(std::string(1, script_.go));
        if (script_.go != '!') return;
        std::vector<uint8_t> data;
        // High-density codes carry no length: they end with the zero byte.
        while (hd_ || data.size() < length) {
            if (!readByte(b)) return;
            data.push_back(b);
            if (hd_ && b == 0) break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            data_ = data;
            tracks_.push_back({cylinder_, head_, command, indexAlign, data});
        }
        if (script_.status != 0) send(std::string(1, script_.status));
    }

    WriteScript script_;
    std::atomic<int> writes_{0};
    bool hd_ = false;
    int cylinder_ = 0;
    int head_ = 1;
    std::vector<WrittenTrack> tracks_;
    std::string commands_;
    std::mutex mutex_;
    std::vector<uint8_t> data_;
};

}  // namespace Tarvelin::testing
