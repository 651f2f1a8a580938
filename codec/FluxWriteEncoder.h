#pragma once
// Turning a track's flux intervals into the bytes the board writes with "W": the 4-byte
// header and the packed 5-bit timing values. The link exchange itself is the caller's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin {

enum class FluxWritePlan {
    Write,             // send header and data
    Erase,             // nothing worth writing (no intervals, or noise): erase the track instead
    NotDoubleDensity,  // the intervals are not a double-density track (the link's MediaMismatch)
    TooLong,           // over two revolutions even after fitting (the link's MediaMismatch too)
};

struct FluxWriteRequest {
    std::span<const uint32_t> intervals;  // ns from one transition to the next, in writing order
    uint32_t indexOffset = 0;             // ns
    bool fitToRevolution = false;         // stretch or squeeze the track to one revolution
    uint8_t indexAligned = 0;             // sent unchanged
    float rpm = 300;                      // measured drive speed
};

struct FluxWriteBytes {
    std::array<uint8_t, 4> header{};
    std::vector<uint8_t> data;  // first byte, five bytes per group, the filler group
};

// header and data are filled for Write; data is empty otherwise.
FluxWritePlan encodeFluxWrite(const FluxWriteRequest& request, FluxWriteBytes& out);

// The pieces, for those who check them one by one.

inline constexpr unsigned FluxChainValue = 30;  // 26 units, more of the same interval follows
inline constexpr unsigned FluxFillerValue = 31;
inline constexpr unsigned FluxGroupMinUnits = 208;  // 26 us: what the board needs to take in a group

// The timing value of one interval: (max(U, 2625) - 2563) / 125, standing for value + 21
// units of 125 ns (before any chain of 30s).
uint32_t fluxWriteValue(uint32_t intervalNs);

struct FluxWriteGroup {
    std::array<uint8_t, 8> values{};
    unsigned count = 8;  // values that belong to the track; the rest are fillers
};

unsigned fluxGroupUnits(const FluxWriteGroup& group);
// Tops a group up to 208 units by raising its values below 5 (intervals too short for double
// density); returns how many values it changed. A group without such values is left alone.
unsigned topUpFluxGroup(FluxWriteGroup& group);
// The units of 125 ns the board writes for one interval: 0 for one that is dropped.
unsigned fluxWrittenUnits(uint32_t intervalNs);
// The most that filling the last group with 30s adds after the track's last transition.
inline constexpr unsigned FluxEndFillMaxUnits = 7 * 26;
void packFluxGroup(const FluxWriteGroup& group, std::span<uint8_t, 5> out);
std::array<uint8_t, 4> fluxWriteHeader(uint32_t indexOffsetNs, float rpm, uint8_t indexAligned);
// One revolution at rpm in units of 125 ns.
uint64_t fluxRevolutionUnits(float rpm);

}  // namespace Tarvelin
