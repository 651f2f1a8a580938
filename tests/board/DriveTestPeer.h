#pragma once
// A scripted board on a pseudo-terminal for exact-reply edge cases: it answers the connection
// handshake ("?" with "1V<x.y>", "@" with "1" and three feature bytes), then plays fixed
// replies after fixed byte counts, and records every byte the PC sent after the handshake.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drivetest {

// After `expect` more bytes from the PC, send `reply`.
struct PeerStep {
    size_t expect;
    std::string reply;
};

// Answers one byte from the PC with the bytes to send back.
using PeerHandler = std::function<std::string(uint8_t)>;

class PtyPeer {
public:
    PtyPeer() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        // Holding the other end open keeps the master readable across the PC's close and reopen.
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        if (slave_ >= 0 && tcgetattr(slave_, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(slave_, TCSANOW, &raw);
        }
    }
    virtual ~PtyPeer() {
        stopServing();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    std::string path() const { return path_; }
    std::wstring widePath() const { return std::wstring(path_.begin(), path_.end()); }
    // Sends bytes unasked, e.g. a late reply.
    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

protected:
    void serve(PeerHandler handler) {
        handler_ = std::move(handler);
        thread_ = std::thread([this] { loop(); });
    }
    void stopServing() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
            uint8_t buffer[512];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                std::string reply = handler_(buffer[i]);
                size_t done = 0;
                while (done < reply.size()) {
                    ssize_t w = write(master_, reply.data() + done, reply.size() - done);
                    if (w > 0) done += static_cast<size_t>(w);
                    else if (stop_) return;
                    else usleep(100);
                }
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    PeerHandler handler_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Handshake, then the script; every byte beyond the script (a parameter byte too) is answered "1".
class ScriptedBoard : public PtyPeer {
public:
    explicit ScriptedBoard(std::string versionText = "V1.9", std::string featureReply = std::string("\x08\x00\x16", 3))
        : version_(std::move(versionText)), features_(std::move(featureReply)) {
        serve([this](uint8_t byte) { return answer(byte); });
    }
    ~ScriptedBoard() override { stopServing(); }

    void script(std::vector<PeerStep> steps) {
        std::lock_guard guard(mutex_);
        steps_ = std::move(steps);
        next_ = 0;
        count_ = 0;
    }
    // Bytes sent by the PC since the handshake.
    std::string received() {
        std::lock_guard guard(mutex_);
        return received_;
    }
    void clearReceived() {
        std::lock_guard guard(mutex_);
        received_.clear();
    }

private:
    std::string answer(uint8_t byte) {
        std::lock_guard guard(mutex_);
        if (stage_ == Stage::Sync) {
            if (byte != '?') return {};
            stage_ = hasFeatureQuery() ? Stage::Features : Stage::Script;
            return "1" + version_;
        }
        if (stage_ == Stage::Features) {
            if (byte != '@') return {};
            stage_ = Stage::Script;
            return "1" + features_;
        }
        received_.push_back(static_cast<char>(byte));
        if (next_ >= steps_.size()) return "1";
        if (++count_ < steps_[next_].expect) return {};
        count_ = 0;
        return steps_[next_++].reply;
    }
    bool hasFeatureQuery() const {
        int major = version_[1] - '0', minor = version_[3] - '0';
        return major > 1 || (major == 1 && minor >= 9);
    }

    enum class Stage { Sync, Features, Script };
    std::mutex mutex_;
    std::string version_;
    std::string features_;
    Stage stage_ = Stage::Sync;
    std::vector<PeerStep> steps_;
    size_t next_ = 0;
    size_t count_ = 0;
    std::string received_;
};

}  // namespace drivetest
