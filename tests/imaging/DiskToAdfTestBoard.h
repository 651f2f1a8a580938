#pragma once
// A board with a synthetic AmigaDOS disk for the disk-reading tests: it follows the head
// and serves each track read from a function the test supplies, so a test can damage a
// sector on some reads, on every read, or leave it out.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/imaging/SectorTrackBuilder.h"
#include "tests/transfer/TrackReadScriptedBoard.h"

namespace Tarvelin::testing {

// MFM bits to block-form flux codes: each 1 bit ends a code counting the 0 bits before it.
inline std::vector<uint8_t> fluxCodesOf(const std::vector<uint8_t>& mfm) {
    std::vector<uint8_t> codes;
    uint8_t byte = 0;
    int inByte = 0, zeros = 0;
    auto emit = [&](int code) {
        byte = uint8_t((byte << 2) | code);
        if (++inByte == 4) {
            codes.push_back(byte);
            byte = 0;
            inByte = 0;
        }
    };
    for (size_t i = 0; i < mfm.size() * 8; ++i) {
        if ((mfm[i / 8] >> (7 - i % 8)) & 1) {
            emit(zeros == 0 ? 1 : zeros);  // two 1s together cannot be sent: the gap absorbs it
            zeros = 0;
        } else if (++zeros == 4) {
            emit(0);
            zeros = 0;
        }
    }
    while (inByte != 0) emit(1);
    return codes;
}

struct SeekRecord {
    int cylinder;
    int seekMode;
};

class DiskBoard {
public:
    // Returns the MFM track under the head for the read-th read (from 0) of that track side.
    using TrackSource = std::function<std::vector<uint8_t>(int cylinder, int head, int read)>;

    explicit DiskBoard(TrackSource source, bool hdDisk = false, std::string version = "1.9")
        : source_(std::move(source)),
          hdDisk_(hdDisk),
          board_([this](ScriptedBoard& b, uint8_t c) { serve(b, c); }, std::move(version)) {}
    // Every byte the PC sent after the handshake.
    std::vector<uint8_t> received() { return board_.received(); }
    // The answer to the density question: "1D", "1H", or anything a test wants.
    void setDensityAnswer(std::string answer) {
        std::lock_guard lock(mutex_);
        densityAnswer_ = std::move(answer);
    }

    std::wstring portName() const { return board_.portName(); }
    std::vector<SeekRecord> seeks() {
        std::lock_guard lock(mutex_);
        return seeks_;
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return totalReads_;
    }
    // After this many track reads the disk is gone: reads are answered with silence.
    void removeDiskAfter(int reads) { removeAfter_ = reads; }
    // The density commands "D" and "H" are answered with "0".
    void refuseDensity() { refuseDensity_ = true; }

private:
    void serve(ScriptedBoard& b, uint8_t command) {
        switch (command) {
            case '+': case '.': b.send("1"); break;
            case 'D': case 'H': b.send(refuseDensity_ ? "0" : "1"); break;
            case '[': case ']': {
                std::lock_guard lock(mutex_);
                head_ = command == '[' ? 1 : 0;
                b.send("1");
                break;
            }
            case 'T': {
                std::string answer;
                {
                    std::lock_guard lock(mutex_);
                    answer = densityAnswer_.empty() ? (hdDisk_ ? "1H" : "1D") : densityAnswer_;
                }
                b.send(answer);
                break;
            }
            case '^': b.send(removed() ? "##" : "1#"); break;
            case '=': {
                int tens = b.readByte(), units = b.readByte(), flag = b.readByte();
                {
                    std::lock_guard lock(mutex_);
                    cylinder_ = (tens - '0') * 10 + (units - '0');
                    seeks_.push_back({cylinder_, flag - 4});
                }
                b.send(removed() ? "1x0" : "110");
                break;
            }
            case '<': {
                b.send("1");
                b.readByte();
                if (removed()) return;  // silence
                b.send(fluxCodesOf(nextTrack()));
                b.send(std::vector<uint8_t>{0});
                break;
            }
            case '{': {
                b.send("1");
                if (removed()) return;
                auto codes = fluxCodesOf(nextTrack());
                // Stream codes: block code c is sent as c - 1 (code 1 as 0).
                for (auto& byte : codes) {
                    uint8_t out = 0;
                    for (int shift = 6; shift >= 0; shift -= 2) out |= uint8_t((((byte >> shift) & 3) - 1) & 3) << shift;
                    byte = out;
                }
                size_t at = 0;
                while (!b.stopping()) {
                    if (b.pollByte() == 'x') break;
                    std::vector<uint8_t> chunk(64, 0);
                    for (auto& c : chunk) c = at < codes.size() ? codes[at++] : 0x00;
                    b.send(chunk);
                }
                b.send("XYZx1");
                break;
            }
            default: break;
        }
    }
    bool removed() {
        std::lock_guard lock(mutex_);
        return removeAfter_ >= 0 && totalReads_ >= removeAfter_;
    }
    std::vector<uint8_t> nextTrack() {
        int cylinder, head, read;
        {
            std::lock_guard lock(mutex_);
            cylinder = cylinder_;
            head = head_;
            std::string key = std::to_string(cylinder) + "/" + std::to_string(head);
            read = readsOf_[key]++;
            ++totalReads_;
        }
        return source_(cylinder, head, read);
    }

    TrackSource source_;
    bool hdDisk_;
    std::string densityAnswer_;
    std::mutex mutex_;
    int cylinder_ = 0;
    int head_ = 1;
    int totalReads_ = 0;
    std::atomic<int> removeAfter_{-1};
    std::atomic<bool> refuseDensity_{false};
    std::map<std::string, int> readsOf_;
    std::vector<SeekRecord> seeks_;
    ScriptedBoard board_;
};

}  // namespace Tarvelin::testing
