// The flux-write conversion on any interval list, drive speed and flags.
//
// Input: rpm (4 bytes, a float bit pattern: NaN, infinities and negatives included), the index
// offset (4 bytes), flags (bit 0 fit to one revolution, bit 1 intervals of 4 bytes instead of
// 2, bits 2-7 and the next byte the index-aligned byte), then the intervals, little-endian.
//
// Holds: the plan is one of the four; data only for Write, and then the first byte is a timing
// value or a chain, five bytes a group, the last group eight fillers; unpacked, no other group
// holds a filler and every one stands for at least 208 units (the last track group made up
// with chains, time without flux); a chain is followed by more of its interval unless it ends
// the track; the data stays within what twice a revolution can hold.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "codec/FluxWriteEncoder.h"

using namespace Tarvelin;

namespace {

constexpr size_t InputHeaderBytes = 10;
constexpr unsigned ValueBias = 21;

FUZZ_ORACLE FluxWriteGroup unpack(const uint8_t* b) {
    FluxWriteGroup g;
    auto& v = g.values;
    v[0] = b[0] & 0x1F;
    v[1] = uint8_t((b[1] & 0x0F) | ((b[0] >> 5) & 1) << 4);
    v[2] = uint8_t((b[1] >> 4) | ((b[0] >> 6) & 1) << 4);
    v[3] = uint8_t((b[2] & 0x0F) | ((b[0] >> 7) & 1) << 4);
    v[4] = uint8_t((b[2] >> 4) | ((b[3] >> 7) & 1) << 4);
    v[5] = b[3] & 0x1F;
    v[6] = uint8_t((b[4] & 0x0F) | ((b[3] >> 5) & 1) << 4);
    v[7] = uint8_t((b[4] >> 4) | ((b[3] >> 6) & 1) << 4);
    return g;
}

FUZZ_ORACLE void checkWrite(const FluxWriteBytes& out, float rpm) {
    const std::vector<uint8_t>& data = out.data;
    FUZZ_CHECK(data.size() >= 6 && (data.size() - 1) % 5 == 0);
    FUZZ_CHECK(data[0] <= FluxChainValue);
    const size_t groups = (data.size() - 1) / 5;

    // The value stream: first byte, then each group's values.
    std::vector<uint8_t> values{data[0]};
    for (size_t i = 0; i < groups; ++i) {
        const FluxWriteGroup g = unpack(data.data() + 1 + 5 * i);
        uint8_t repacked[5];
        packFluxGroup(g, std::span<uint8_t, 5>(repacked));
        FUZZ_CHECK(std::memcmp(repacked, data.data() + 1 + 5 * i, 5) == 0);
        values.insert(values.end(), g.values.begin(), g.values.end());

        if (i + 1 == groups) {
            for (uint8_t v : g.values) FUZZ_CHECK(v == FluxFillerValue);  // the closing filler group
            continue;
        }
        for (uint8_t v : g.values) FUZZ_CHECK(v <= FluxChainValue);
        FUZZ_CHECK(fluxGroupUnits(g) >= FluxGroupMinUnits);
    }
    // Chains with nothing after them only fill up the last track group.
    const size_t lastTrackGroup = groups >= 2 ? 1 + 8 * (groups - 2) : 1;
    for (size_t i = 0; i + 1 < values.size(); ++i)
        if (values[i] == FluxChainValue && values[i + 1] == FluxFillerValue) FUZZ_CHECK(i >= lastTrackGroup);

    // Every value, a chain too, stands for at least 21 units, and what is written is at most
    // two revolutions long and the last group's filling.
    const uint64_t trackValues = values.size() - 8;
    FUZZ_CHECK(trackValues <= 2 * fluxRevolutionUnits(rpm) / ValueBias + 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < InputHeaderBytes) return 0;
    float rpm;
    std::memcpy(&rpm, data, sizeof rpm);
    uint32_t indexOffset;
    std::memcpy(&indexOffset, data + 4, sizeof indexOffset);
    const uint8_t flags = data[8];
    const bool wide = (flags & 2) != 0;

    std::vector<uint32_t> intervals;
    for (size_t at = InputHeaderBytes; at + (wide ? 4 : 2) <= size; at += wide ? 4 : 2) {
        uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
        if (wide) v |= uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        intervals.push_back(v);
    }

    FluxWriteRequest request;
    request.intervals = intervals;
    request.indexOffset = indexOffset;
    request.fitToRevolution = (flags & 1) != 0;
    request.indexAligned = uint8_t(flags >> 2 | data[9] << 6);
    request.rpm = rpm;

    FluxWriteBytes out;
    const FluxWritePlan plan = encodeFluxWrite(request, out);
    FUZZ_CHECK(plan == FluxWritePlan::Write || plan == FluxWritePlan::Erase || plan == FluxWritePlan::NotDoubleDensity ||
               plan == FluxWritePlan::TooLong);
    FUZZ_CHECK(out.header[3] == request.indexAligned);
    if (plan != FluxWritePlan::Write) {
        FUZZ_CHECK(out.data.empty());
        return 0;
    }
    checkWrite(out, rpm);
    return 0;
}
