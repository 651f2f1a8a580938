// The two compact forms a track is sent in, both built from one scan of flux intervals.
//
// Interval scan. MFM bits are walked in order (bit 7 of each byte first) through a 7-bit
// history, newest bit in bit 0, primed as if 1 0 1 0 1 0 had gone before (0x2A). Every bit
// counts one cell. When history bit 3 is 1, the transition three bits back is complete and
// its interval (cells since the previous one) is emitted: the scan sees three bits past a
// transition before it lets it go, which is what the precompensation marks look at.
//
//     history:  b6 b5 b4 [b3] b2 b1 b0        b3 = the transition just completed
//               older <---        ---> newer  b0 = the bit just appended
//
// Past the end of the data the scan goes on with filler 1 0 1 0 ... for at most 8 bytes.
//
// High-density codes, four to a byte, code = clamp(cells, 2, 4) - 1:
//
//      7  6   5  4   3  2   1  0
//     [ 4th ][ 1st ][ 2nd ][ 3rd ]     then one 0x00 after the last byte
//
// Double-density nibbles, two to a byte:
//
//      7  6  5  4   3  2  1  0
//     [ 2nd nibble][ 1st nibble]
//     nibble:  3  2      1  0
//             [ mark ] [ previous interval's cells - 2 ]   cells clamped 2..5, first nibble 0
//     mark (precompensation on): 4 or 8 by the history at completion, else 0 (table below)
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transfer/TrackEncoders.h"

namespace Tarvelin {
namespace {

constexpr uint8_t PrimedHistory = 0x2A;  // 1 0 1 0 1 0 already gone by
constexpr size_t FillerBytes = 8;

struct PrecompMark {
    uint8_t history;  // oldest bit first, as in the 7-bit window
    uint8_t mark;
};

// Transition patterns whose flux shifts on the disk and is written early or late.
constexpr std::array<PrecompMark, 6> PrecompMarks{{
    {0x09, 4},  // 0001001
    {0x0A, 4},  // 0001010
    {0x4A, 4},  // 1001010
    {0x28, 8},  // 0101000
    {0x29, 8},  // 0101001
    {0x48, 8},  // 1001000
}};

uint8_t precompMark(uint8_t history) {
    for (const PrecompMark& entry : PrecompMarks)
        if (entry.history == history) return entry.mark;
    return 0;
}

int clampCells(int cells, int low, int high) { return cells < low ? low : (cells > high ? high : cells); }

class IntervalScan {
public:
    explicit IntervalScan(std::span<const uint8_t> mfm)
        : mfm_(mfm), dataBits_(mfm.size() * 8), limitBits_((mfm.size() + FillerBytes) * 8) {}

    // Advances to the next complete interval. False when the filler runs out first.
    bool next(int& cells, uint8_t& history) {
        while (position_ < limitBits_) {
            history_ = static_cast<uint8_t>(((history_ << 1) | nextBit()) & 0x7F);
            ++position_;
            ++cells_;
            if (history_ & 0x08) {
                cells = cells_;
                history = history_;
                cells_ = 0;
                return true;
            }
        }
        return false;
    }

    bool inputUsedUp() const { return position_ >= dataBits_; }

private:
    unsigned nextBit() const {
        if (position_ < dataBits_) return (mfm_[position_ >> 3] >> (7 - (position_ & 7))) & 1u;
        return (position_ & 1) == 0 ? 1u : 0u;  // dataBits_ is even, so the filler starts with 1
    }

    std::span<const uint8_t> mfm_;
    size_t dataBits_;
    size_t limitBits_;
    size_t position_ = 0;
    uint8_t history_ = PrimedHistory;
    int cells_ = 0;
};

// Where the i-th interval of a byte goes in the code form.
constexpr std::array<int, 4> HdCodeShift{4, 2, 0, 6};

}  // namespace

bool encodeHdCodes(std::span<const uint8_t> mfm, std::vector<uint8_t>& codes) {
    const size_t limit = mfm.size() * 4 + 15;
    codes.clear();
    codes.reserve(mfm.size() * 4 + 16);
    IntervalScan scan(mfm);
    bool more = true;
    while (more) {
        if (codes.size() + 1 >= limit) return false;
        uint8_t byte = 0;
        for (int shift : HdCodeShift) {
            int cells = 0;
            uint8_t history = 0;
            if (!scan.next(cells, history)) {
                more = false;
                break;
            }
            byte = static_cast<uint8_t>(byte | ((clampCells(cells, 2, 4) - 1) << shift));
        }
        codes.push_back(byte);
        if (scan.inputUsedUp()) more = false;
    }
    codes.push_back(0);
    return true;
}

bool encodeDdNibbles(std::span<const uint8_t> mfm, bool usePrecomp, std::vector<uint8_t>& nibbles) {
    const size_t limit = mfm.size() * 4 + 16;
    nibbles.clear();
    nibbles.reserve(limit);
    IntervalScan scan(mfm);
    int previousCells = 2;
    bool more = true;
    while (more) {
        if (nibbles.size() + 1 >= limit) return false;
        uint8_t byte = 0;
        for (int shift : {0, 4}) {
            int cells = 0;
            uint8_t history = 0;
            if (!scan.next(cells, history)) {
                more = false;
                break;
            }
            const uint8_t mark = usePrecomp ? precompMark(history) : 0;
            byte = static_cast<uint8_t>(byte | (((previousCells - 2) | mark) << shift));
            previousCells = clampCells(cells, 2, 5);
        }
        nibbles.push_back(byte);
        if (scan.inputUsedUp()) more = false;
    }
    return true;
}

}  // namespace Tarvelin
