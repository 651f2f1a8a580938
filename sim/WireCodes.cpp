#include "sim/WireCodes.h"

#include <algorithm>
#include <cmath>

namespace sim {

int CodePacker::push(unsigned code) {
    current_ = uint8_t((current_ << 2) | (code & 3));
    if (++count_ < 4) return -1;
    out_.push_back(current_);
    int done = current_;
    current_ = 0;
    count_ = 0;
    return done;
}

// ---- "<" ----

void TrackReadEncoder::code(unsigned c) {
    if (packer_.push(c) == 0) out_.pop_back();  // a zero byte would end the block
}

void TrackReadEncoder::padToByte() {
    while (!packer_.atByteStart()) code(0);
}

int TrackReadEncoder::add(double ns) {
    int cells = 0;
    // The board's timer gives up after 4 cells without flux and sends a code 0.
    while (ns >= 9000) {
        code(0);
        cells += 4;
        ns -= 8000;
    }
    if (ns < 5000) {
        code(1);
        cells += 2;
    } else if (ns < 7000) {
        code(2);
        cells += 3;
    } else {
        code(3);
        cells += 4;
    }
    return cells;
}

// ---- "{" high density ----

void HdStreamEncoder::add(double ns, bool index) {
    // Code 3 marks the index and stands for 2 cells, so the mark waits for the first 2-cell
    // interval at or after the index pulse: marking a longer one would lose its extra cells.
    indexPending_ |= index;
    // No code for a long gap: the board sends 4-cell codes until what is left fits.
    while (ns >= 6000) {
        packer_.push(2);
        ns -= 4000;
    }
    unsigned c = ns < 2500 ? 0 : ns < 3500 ? 1 : 2;
    if (c == 0 && indexPending_) {
        c = 3;
        indexPending_ = false;
    }
    packer_.push(c);
}

// ---- "{" double density and "F" ----

namespace {

// Splits one interval into (field, residual above the field's base time) samples.
template <typename Sink>
void splitDd(double ns, bool index, Sink sink) {
    // Five cells without a transition as often as needed, leaving at least two cells.
    while (ns >= 13000) {
        sink(0u, 10000.0 - 9000.0, index);
        index = false;
        ns -= 10000;
    }
    unsigned code = ns < 5000 ? 0 : ns < 7000 ? 1 : 2;
    sink(code + 1, ns - (3000.0 + 2000.0 * code), index);
}

int clampRound(double v, int lo, int hi) {
    int r = int(std::lround(v));
    return std::clamp(r, lo, hi);
}

}  // namespace

void DdStreamEncoder::sample(unsigned field, double residual, bool index) {
    fields_[count_] = field;
    residual_[count_] = residual;
    if (index) index_ = true;
    if (++count_ < 2) return;
    int f = clampRound((residual_[0] + residual_[1]) / 2 / 250.0, 0, 7);
    out_.push_back(uint8_t((index_ ? 0x80 : 0) | (fields_[0] << 5) | (fields_[1] << 3) | unsigned(f)));
    count_ = 0;
    index_ = false;
}

void DdStreamEncoder::add(double ns, bool index) {
    splitDd(ns, index, [this](unsigned field, double residual, bool idx) { sample(field, residual, idx); });
}

void HighAccuracyStreamEncoder::sample(unsigned field, double residual, bool index) {
    fields_[count_] = field;
    residual_[count_] = residual;
    if (index) index_ = true;
    if (++count_ < 4) return;
    double mean = (residual_[0] + residual_[1] + residual_[2] + residual_[3]) / 4;
    int g = clampRound(mean * 128.0 / 2000.0, 0, 127);
    out_.push_back(uint8_t((fields_[0] << 6) | (fields_[1] << 4) | (fields_[2] << 2) | fields_[3]));
    out_.push_back(uint8_t((index_ ? 0x80 : 0) | unsigned(g)));
    count_ = 0;
    index_ = false;
}

void HighAccuracyStreamEncoder::add(double ns, bool index) {
    splitDd(ns, index, [this](unsigned field, double residual, bool idx) { sample(field, residual, idx); });
}

// ---- writes ----

WrittenFlux decodeMfmWrite(const uint8_t* data, size_t count, uint32_t cellNs) {
    WrittenFlux w;
    uint64_t cells = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int b = 7; b >= 0; --b) {
            ++cells;
            if (data[i] >> b & 1) {
                w.flux.push_back(uint32_t(cells * cellNs));
                cells = 0;
            }
        }
    }
    w.durationNs = uint64_t(count) * 8 * cellNs;
    return w;
}

WrittenFlux decodeHdCodeWrite(const uint8_t* data, size_t count) {
    WrittenFlux w;
    static constexpr int Shift[4] = {4, 2, 0, 6};
    for (size_t i = 0; i < count && data[i] != 0; ++i) {
        for (int k = 0; k < 4; ++k) {
            unsigned c = (data[i] >> Shift[k]) & 3;
            if (c == 0) continue;
            uint32_t ns = (c + 1) * 1000;
            w.flux.push_back(ns);
            w.durationNs += ns;
        }
    }
    return w;
}

WrittenFlux decodeNibbleWrite(const uint8_t* data, size_t count) {
    WrittenFlux w;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        for (int half = 0; half < 2; ++half) {
            unsigned nibble = half ? data[i] >> 4 : data[i] & 15;
            unsigned mark = (nibble >> 2) & 3;
            if (mark == 1) ++w.lateMarks;
            if (mark == 2) ++w.earlyMarks;
            // The low bits tell the interval before this one; the very first tells nothing.
            if (first) {
                first = false;
                continue;
            }
            uint32_t ns = ((nibble & 3) + 2) * 2000;
            w.flux.push_back(ns);
            w.durationNs += ns;
        }
    }
    return w;
}

void unpackFluxGroup(const uint8_t b[5], uint8_t g[8]) {
    g[0] = b[0] & 31;
    g[1] = uint8_t((b[1] & 15) | ((b[0] >> 5 & 1) << 4));
    g[2] = uint8_t((b[1] >> 4) | ((b[0] >> 6 & 1) << 4));
    g[3] = uint8_t((b[2] & 15) | ((b[0] >> 7 & 1) << 4));
    g[4] = uint8_t((b[2] >> 4) | ((b[3] >> 7 & 1) << 4));
    g[5] = b[3] & 31;
    g[6] = uint8_t((b[4] & 15) | ((b[3] >> 5 & 1) << 4));
    g[7] = uint8_t((b[4] >> 4) | ((b[3] >> 6 & 1) << 4));
}

void FluxWriteDecoder::add(uint8_t value) {
    if (value == 31) return;
    // A chain value is time without a transition; the write gate stays open through it, so a
    // chain that ends the data still covers (and erases) its stretch of the track.
    if (value == 30) {
        pendingUnits_ += 26;
        result_.durationNs += 26 * 125;
        return;
    }
    uint64_t units = pendingUnits_ + value + 21;
    pendingUnits_ = 0;
    result_.flux.push_back(uint32_t(units * 125));
    result_.durationNs += (uint64_t(value) + 21) * 125;
}

}  // namespace sim
