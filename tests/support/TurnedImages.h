#pragma once
// Flux images shaped like real Amiga disks, made from an ADF with the virtual board's own
// track builder. An Amiga writes a track in one go from wherever the head is, so the gap lies
// anywhere and on most tracks a sector runs across the index; IPF tracks come longer or
// shorter than a revolution, spliced at the index or inside the track.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeCapsImage.h"
#include "sim/AmigaTrack.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin::testing {

inline constexpr uint64_t MfmByteNs = 16000;  // 8 cells of 2 us

// Tracks 0 to lastTrack of the ADF, each turned by shiftBytes(track) MFM bytes, saved as an
// SCP of one revolution by the virtual board; the image holds no other tracks.
inline bool saveTurnedScp(const std::string& adfPath, int lastTrack, const std::function<uint64_t(int)>& shiftBytes,
                          const std::string& scpPath) {
    sim::VirtualBoard source;
    if (!source.loadAdf(adfPath)) return false;
    for (int t = 0; t < sim::TrackCount; ++t) {
        const sim::Track track = source.track(t / 2, t % 2);
        const bool kept = t <= lastTrack;
        source.setTrack(t / 2, t % 2, kept ? sim::turnedTrack(track, shiftBytes(t) * MfmByteNs) : sim::Track{});
    }
    return source.saveScp(scpPath);
}

// An AmigaDOS track of lengthBits cells as an IPF holds it: the ADF's sectors back to back,
// then gap (MFM zeros) to the end, turned so that the point `spliceShare` of the way through
// the gap lies at bit `splice`, which the track gives as its overlap.
inline fakecaps::Track ipfTrack(const std::vector<uint8_t>& adf, int track, uint32_t lengthBits, uint32_t splice,
                                double spliceShare) {
    constexpr size_t SectorsBits = 11 * 1088 * 8;
    const std::vector<uint8_t> built = sim::buildAmigaTrackMfm(track, false, adf.data() + size_t(track) * 11 * 512);
    // The builder puts a third of the spare room before sector 0.
    const size_t sectorsFrom = (built.size() - 11 * 1088) / 3 * 8;
    std::vector<uint8_t> ring;  // one cell an entry
    for (size_t i = sectorsFrom; i < sectorsFrom + SectorsBits; ++i) ring.push_back((built[i / 8] >> (7 - i % 8)) & 1);
    const size_t gap = lengthBits - ring.size();
    // A 0 at both ends of the gap keeps transitions apart where it meets the sectors.
    for (size_t j = 0; j < gap; ++j) ring.push_back(j % 2 == 1 && j + 1 < gap ? 1 : 0);
    const size_t spliceInRing = SectorsBits + size_t(double(gap) * spliceShare);

    fakecaps::Track t;
    t.cylinder = uint32_t(track / 2);
    t.head = uint32_t(track % 2);
    t.lengthBits = lengthBits;
    t.overlap = int32_t(splice);
    t.bits.assign((lengthBits + 7) / 8, 0);
    for (uint32_t b = 0; b < lengthBits; ++b)
        if (ring[(spliceInRing + ring.size() - splice + b) % ring.size()]) t.bits[b / 8] |= uint8_t(0x80 >> (b % 8));
    return t;
}

// Cylinders 0 to lastTrack / 2 of the ADF as IPF tracks of one shape.
inline fakecaps::Image ipfImage(const std::vector<uint8_t>& adf, int lastTrack, uint32_t lengthBits, uint32_t splice,
                                double spliceShare) {
    fakecaps::Image image;
    image.highestCylinder = uint32_t(lastTrack / 2);
    for (int t = 0; t <= lastTrack; ++t) image.tracks.push_back(ipfTrack(adf, t, lengthBits, splice, spliceShare));
    return image;
}

}  // namespace Tarvelin::testing
