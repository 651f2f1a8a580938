#pragma once
// A scripted board on a pseudo-terminal for exact-reply edge cases: it answers the connection
// handshake ("?" with "1V<x.y>", "@" with "1" and three feature bytes), then plays fixed
// replies after fixed byte counts, and records every byte the PC sent after the handshake.
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/Handshake.h"
#include "tests/support/PtyPeer.h"

namespace drivetest {

using testsupport::PtyPeer;

// After `expect` more bytes from the PC, send `reply`.
struct PeerStep {
    size_t expect;
    std::string reply;
};

// Handshake, then the script; every byte beyond the script (a parameter byte too) is answered "1".
class ScriptedBoard : public PtyPeer {
public:
    explicit ScriptedBoard(std::string versionText = "V1.9", std::string featureReply = std::string("\x08\x00\x16", 3))
        : handshake_(std::move(versionText), std::move(featureReply)) {
        serveEachByte([this](uint8_t byte) { return answer(byte); });
    }
    ~ScriptedBoard() override { stopServing(); }

    void script(std::vector<PeerStep> steps) {
        std::lock_guard guard(mutex_);
        steps_ = std::move(steps);
        next_ = 0;
        count_ = 0;
    }

private:
    std::string answer(uint8_t byte) {
        if (!handshake_.done()) {
            std::string reply = handshake_.answer(byte);
            if (handshake_.done()) setRecording(true);
            return reply;
        }
        std::lock_guard guard(mutex_);
        if (next_ >= steps_.size()) return "1";
        if (++count_ < steps_[next_].expect) return {};
        count_ = 0;
        return steps_[next_++].reply;
    }

    testsupport::Handshake handshake_;
    std::mutex mutex_;
    std::vector<PeerStep> steps_;
    size_t next_ = 0;
    size_t count_ = 0;
};

}  // namespace drivetest
