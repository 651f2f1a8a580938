#pragma once
// Which firmware has which feature: the one table every version rule reads. A version is
// compared in (major, minor, build) order, so 2.0 passes every 1.x gate whatever its build.
#include <array>
#include <cstdint>

#include "board/FirmwareInfo.h"

namespace Tarvelin {

enum class FirmwareGate : uint8_t {
    FeatureQuery,       // "@" after the version
    DiskStateChecks,    // "^" disk present / write protected, and the seek form that reports them
    SpeedAndDensity,    // "P" drive speed, "T" density
    Eeprom,             // "E" / "e", and so the board settings
    FluxStream,         // "{" / "F" capture and "x" stop
    PrecompTrackWrite,  // "}" nibble form of a DD track
    HdTrackWrite,       // ">" with HD codes
    FluxErase,          // "w"
    FluxWrite,          // "W"
    IndexAlignedWrite,  // an ADF track written from the index pulse, lead-in left out
};

struct FirmwareGateRow {
    FirmwareGate gate;
    uint8_t major, minor, build;
};

inline constexpr std::array<FirmwareGateRow, 10> FirmwareGates{{
    {FirmwareGate::FeatureQuery, 1, 9, 0},
    {FirmwareGate::DiskStateChecks, 1, 8, 0},
    {FirmwareGate::SpeedAndDensity, 1, 9, 0},
    {FirmwareGate::Eeprom, 1, 9, 0},
    {FirmwareGate::FluxStream, 1, 8, 0},
    {FirmwareGate::PrecompTrackWrite, 1, 8, 0},
    {FirmwareGate::HdTrackWrite, 1, 9, 0},
    {FirmwareGate::FluxErase, 1, 9, 18},
    {FirmwareGate::FluxWrite, 1, 9, 21},
    {FirmwareGate::IndexAlignedWrite, 1, 9, 18},
}};

constexpr bool firmwareHas(const FirmwareInfo& firmware, FirmwareGate gate) {
    for (const FirmwareGateRow& row : FirmwareGates)
        if (row.gate == gate) return firmware.atLeast(row.major, row.minor, row.build);
    return false;
}

}  // namespace Tarvelin
