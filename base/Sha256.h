#pragma once
// SHA-256 (FIPS 180-4), enough to tie a read's report to the exact image it describes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarvelin {

class Sha256 {
public:
    Sha256();
    void add(const uint8_t* data, size_t size);
    // The digest of everything added; the object is spent afterwards.
    std::array<uint8_t, 32> finish();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t blockUsed_ = 0;
    uint64_t totalBytes_ = 0;
};

// Lower-case hex of the digest of data.
std::string sha256Hex(const uint8_t* data, size_t size);
std::string hexOf(const std::array<uint8_t, 32>& digest);

// Lower-case hex of the digest of a whole file; empty when it cannot be read.
std::string fileSha256Hex(const std::wstring& fileName);

}  // namespace Tarvelin
