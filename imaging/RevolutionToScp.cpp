// An interval of n x 65536 + r ticks becomes n zeros and r, as the file stores it
// (imagefile/ScpWriter.cpp); one whose r would be 0 gets a tick more.
#include "imaging/RevolutionToScp.h"

#include <algorithm>

#include "imagefile/ScpLayout.h"

namespace Tarvelin {

void revolutionToScp(std::span<const RotationExtractor::MFMSample> revolution, size_t bitCount, bool hd,
                     ScpRevolution& out) {
    bitCount = std::min(bitCount, revolution.size() * 8);
    out.values.clear();
    out.values.reserve(bitCount / 2);
    uint64_t duration = 0;
    uint64_t running = 0;  // ns since the last 1 bit
    const unsigned shift = hd ? 1 : 0;
    for (size_t i = 0; i < bitCount; ++i) {
        const RotationExtractor::MFMSample& record = revolution[i / 8];
        const unsigned slot = unsigned(i % 8);
        running += unsigned(record.bitTimings[slot]) >> shift;
        if (((record.mfmData >> (7 - slot)) & 1u) == 0) continue;
        uint64_t ticks = running / ScpBaseTickNs;
        if (ticks % ScpValueCarry == 0) ++ticks;
        duration += ticks;
        for (; ticks >= ScpValueCarry; ticks -= ScpValueCarry) out.values.push_back(0);
        out.values.push_back(uint16_t(ticks));
        running = 0;
    }
    out.duration = uint32_t(duration);
}

}  // namespace Tarvelin
