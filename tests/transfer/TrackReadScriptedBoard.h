#pragma once
// A board whose answers a test scripts byte by byte, over a pseudo-terminal. It answers the
// connection handshake itself (firmware 1.9, density detection) and hands every later byte
// the PC sends to the test's handler, which runs on the board's thread.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarvelin::testing {

class ScriptedBoard {
public:
    using Handler = std::function<void(ScriptedBoard&, uint8_t)>;

    explicit ScriptedBoard(Handler handler) : handler_(std::move(handler)) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = ptsname(master_);
        // Keep the slave open so the line stays up between the PC's opens.
        holder_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(holder_, &t);
        cfmakeraw(&t);
        tcsetattr(holder_, TCSANOW, &t);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedBoard() {
        running_ = false;
        thread_.join();
        close(holder_);
        close(master_);
    }

    std::wstring portName() const { return std::wstring(path_.begin(), path_.end()); }

    void send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size() && running_) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += size_t(n);
            else waitWritable();
        }
    }
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }

    // The next byte from the PC, or -1 after timeoutMs.
    int readByte(int timeoutMs = 2000) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return -1;
        uint8_t b;
        if (read(master_, &b, 1) != 1) return -1;
        record(b);
        return b;
    }
    // A byte from the PC if one is waiting now.
    int pollByte() { return readByte(0); }

    std::vector<uint8_t> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    bool stopping() const { return !running_; }

private:
    void waitWritable() {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    void record(uint8_t b) {
        std::lock_guard lock(mutex_);
        if (synced_) received_.push_back(b);
    }
    void serve() {
        while (running_) {
            int b = readByte(20);
            if (b < 0) continue;
            if (b == '-') {  // motor off, as every close sends it
                send("1");
                continue;
            }
            if (!synced_) {
                if (b == '?') send("1V1.9");
                if (b == '@') {
                    send(std::vector<uint8_t>{'1', 0x08, 0, 22});
                    synced_ = true;
                }
                continue;
            }
            handler_(*this, uint8_t(b));
        }
    }

    Handler handler_;
    int master_ = -1;
    int holder_ = -1;
    std::string path_;
    std::atomic<bool> running_{true};
    std::atomic<bool> synced_{false};
    std::mutex mutex_;
    std::vector<uint8_t> received_;
    std::thread thread_;
};

}  // namespace Tarvelin::testing
