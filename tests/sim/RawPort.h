#pragma once
// The PC's end of the pty for the board's own tests: a raw fd, no core code.
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

class RawPort {
public:
    explicit RawPort(const std::string& path);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void close();
    bool write(const std::string& bytes);
    bool write(const std::vector<uint8_t>& bytes);
    // Up to count bytes; stops early when nothing arrives for idleMs.
    std::vector<uint8_t> read(size_t count, int idleMs = 1000);
    std::string readText(size_t count, int idleMs = 1000);
    // Everything that arrives until the line is quiet for idleMs.
    std::vector<uint8_t> readAll(int idleMs = 100);
    // Reads until the bytes end with marker (or maxBytes are read / the line goes quiet).
    std::vector<uint8_t> readUntil(const std::string& marker, size_t maxBytes, int idleMs = 1000);

private:
    int fd_ = -1;
};

// Starts a stream with command, takes `bytes` of it, stops it and checks the end marker.
std::vector<uint8_t> streamBytes(RawPort& pc, const char* command, size_t bytes);

// A file name in the test temp folder that no other test process uses at the same time.
std::string uniqueTempPath(const std::string& name);

}  // namespace simtest
