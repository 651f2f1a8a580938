#pragma once
// gzip files (RFC 1952) in memory, as an .adz image keeps its ADF. One member:
//
//    0  1F 8B        magic
//    2  08           compression method: deflate, the only one there is
//    3  FLG          1 FTEXT, 2 FHCRC, 4 FEXTRA, 8 FNAME, 16 FCOMMENT; 32, 64, 128 reserved (0)
//    4  MTIME        4 bytes, then XFL and OS, 1 byte each
//   10  FEXTRA       XLEN (2 bytes, little-endian), then XLEN bytes
//       FNAME        text ending in a 0 byte; FCOMMENT the same
//       FHCRC        the low 16 bits of the CRC-32 of the header bytes before it (little-endian)
//       data         deflate blocks (RFC 1951)
//       CRC32        of the uncompressed data (4 bytes, little-endian)
//       ISIZE        the uncompressed data's length modulo 2^32 (4 bytes, little-endian)
//
// A file may hold several members one after another, and its data is theirs joined, as gzip
// reads it. The header is parsed here and the trailer checked here; zlib inflates the raw
// deflate data between them, so every way a file can be wrong has its own answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tarvelin {

enum class GunzipResult {
    Ok,
    Empty,          // no bytes at all
    NotGzip,        // no gzip magic and deflate method at the start, or reserved flags set
    CutOff,         // the bytes end inside a header, the deflate data or the trailer
    Damaged,        // the deflate data or a header's own check is wrong
    BadChecksum,    // the data inflates, but not to the CRC-32 or the length its trailer gives
    TrailingData,   // bytes after the last member that are no gzip member
    TooLarge,       // the data is longer than the caller takes
    InflateFailed,  // zlib could not work (out of memory)
};

// Inflates every member of file into data, refusing data longer than largest bytes as soon as
// it gets there. data holds what inflated only when the result is Ok.
GunzipResult gunzip(std::span<const uint8_t> file, size_t largest, std::vector<uint8_t>& data);

// One gzip member made piece by piece: each add comes out whole (a sync flush), so what was
// written of a file that is never finished still inflates up to there.
class GzipWriter {
public:
    GzipWriter();
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    // False when zlib could not start (out of memory); add and finish then fail too.
    bool ready() const { return ready_; }
    // The compressed bytes of data are appended to out.
    bool add(std::span<const uint8_t> data, std::vector<uint8_t>& out);
    // last, then the rest of the member with its trailer; nothing can be added afterwards.
    bool finish(std::vector<uint8_t>& out, std::span<const uint8_t> last = {});

private:
    bool deflateInto(std::span<const uint8_t> data, int flush, std::vector<uint8_t>& out);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ready_ = false;
};

// A whole member of data.
std::vector<uint8_t> gzipped(std::span<const uint8_t> data);

}  // namespace Tarvelin
