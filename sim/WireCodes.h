#pragma once
// The byte layouts of the track and flux transfers, as the board produces and decodes them.
//
// Track read "<" (double density, 2 us cells): 2-bit codes, four to a byte, bits 7-6 first;
//   code 1 = 2 cells, 2 = 3 cells, 3 = 4 cells (each ending in a transition),
//   code 0 = 4 cells without a transition. A zero byte ends the block, so the board never
//   sends a byte of four 0 codes inside it (that stretch of no flux is left out).
//
// Stream "{" on a high-density link (1 us cells): 2-bit codes, four to a byte, bits 7-6 first;
//   0 = 2 cells, 1 = 3 cells, 2 = 4 cells, 3 = the index passed (and 2 cells).
//
// Stream "{" double density, one byte per two intervals:
//   bit 7      index passed during the first interval
//   bits 6-5   field A: 1, 2, 3 = 2, 3, 4 cells (code = field - 1); 0 = 5 cells, no transition
//   bits 4-3   field B, the same for the second interval
//   bits 2-0   fraction f: each interval lasted 3000 + 2000 * code + 250 * f ns
//
// Stream "F" (high accuracy), first byte 0xC3, then two bytes per four intervals:
//   byte 1     four fields as above, bits 7-6 first
//   byte 2     bit 7 index with the first; bits 6-0 fraction g: 3000 + 2000 * code + g * 2000 / 128 ns
//
// Track write ">" double density: plain MFM bytes, bit 7 first, a 1 is a transition.
// Track write ">" high density: 2-bit codes = cells - 1 (1..3), four to a byte in the order
//   bits 5-4, 3-2, 1-0, 7-6; a zero byte ends the data.
// Track write "}" nibbles, two to a byte (first in bits 3-0, second in bits 7-4):
//   bits 1-0   cells of the PREVIOUS interval - 2 (2..5 cells; the first nibble carries 0)
//   bits 3-2   precompensation of the interval just completed: 01 (mark 4), 10 (mark 8)
// Flux write "W": header ticks (3 bytes LE, 62.5 ns) + index-aligned byte; then a first byte
//   holding one value, then groups of eight 5-bit values in five bytes:
//     byte 0  bits 7,6,5 = bit 4 of g3, g2, g1;  bits 4-0 = g0
//     byte 1  bits 3-0 of g1 | bits 3-0 of g2 << 4
//     byte 2  bits 3-0 of g3 | bits 3-0 of g4 << 4
//     byte 3  bits 7,6,5 = bit 4 of g4, g7, g6;  bits 4-0 = g5
//     byte 4  bits 3-0 of g6 | bits 3-0 of g7 << 4
//   value v < 30: (v + 21) * 125 ns ending in a transition; 30: 26 * 125 ns more, no transition;
//   31: filler. A group of eight fillers ends the data.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// Appends 2-bit codes to a byte vector, four to a byte, bits 7-6 first.
class CodePacker {
public:
    explicit CodePacker(std::vector<uint8_t>& out) : out_(out) {}
    // Returns the completed byte's value, or -1 while the byte is still filling.
    int push(unsigned code);
    bool atByteStart() const { return count_ == 0; }

private:
    std::vector<uint8_t>& out_;
    uint8_t current_ = 0;
    int count_ = 0;
};

// "<": codes for one interval of ns; returns the number of cells they stand for.
// Zero bytes are dropped from out as they complete.
class TrackReadEncoder {
public:
    explicit TrackReadEncoder(std::vector<uint8_t>& out) : packer_(out), out_(out) {}
    int add(double ns);
    bool atByteStart() const { return packer_.atByteStart(); }
    // Completes the byte with "no flux" codes.
    void padToByte();

private:
    void code(unsigned c);
    CodePacker packer_;
    std::vector<uint8_t>& out_;
};

class HdStreamEncoder {
public:
    explicit HdStreamEncoder(std::vector<uint8_t>& out) : packer_(out) {}
    void add(double ns, bool index);

private:
    CodePacker packer_;
    bool indexPending_ = false;  // the index passed, not yet marked on a 2-cell interval
};

class DdStreamEncoder {
public:
    explicit DdStreamEncoder(std::vector<uint8_t>& out) : out_(out) {}
    void add(double ns, bool index);

private:
    void sample(unsigned field, double residual, bool index);
    std::vector<uint8_t>& out_;
    unsigned fields_[2] = {0, 0};
    double residual_[2] = {0, 0};
    bool index_ = false;
    int count_ = 0;
};

class HighAccuracyStreamEncoder {
public:
    // The stream's first byte, 0xC3, is the caller's to send.
    explicit HighAccuracyStreamEncoder(std::vector<uint8_t>& out) : out_(out) {}
    static constexpr uint8_t FirstByte = 0xC3;
    void add(double ns, bool index);

private:
    void sample(unsigned field, double residual, bool index);
    std::vector<uint8_t>& out_;
    unsigned fields_[4] = {0, 0, 0, 0};
    double residual_[4] = {0, 0, 0, 0};
    bool index_ = false;
    int count_ = 0;
};

// A decoded write: intervals (the first from the moment the write gate opened) and how long
// the gate stayed open.
struct WrittenFlux {
    std::vector<uint32_t> flux;
    uint64_t durationNs = 0;
    int earlyMarks = 0;  // precompensation marks seen (nibble writes)
    int lateMarks = 0;
};

WrittenFlux decodeMfmWrite(const uint8_t* data, size_t count, uint32_t cellNs);
// Stops at the zero byte (or the end of data).
WrittenFlux decodeHdCodeWrite(const uint8_t* data, size_t count);
WrittenFlux decodeNibbleWrite(const uint8_t* data, size_t count);

// The 5-bit values of one flux-write group, and the flux the values stand for.
void unpackFluxGroup(const uint8_t bytes[5], uint8_t values[8]);
class FluxWriteDecoder {
public:
    void add(uint8_t value);
    WrittenFlux& result() { return result_; }

private:
    WrittenFlux result_;
    uint64_t pendingUnits_ = 0;
};

}  // namespace sim
