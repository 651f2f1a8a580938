#pragma once
// The sectors of one track side from its flux, as well as the flux allows and never a wrong one
// taken as good. The revolutions are turned into MFM bits by several clocks (codec/
// FluxDecoder.h), each revolution joined to itself so that the sector across the index is
// whole, and all revolutions in a row; every sync is tried. The copies found are pooled per
// sector:
//
//   good copy    both checksums right, the header names this track side, a sector number and
//                a sectors-to-gap count in range, the clock bits what an encoder writes
//   framed       the bits after it are gap or the next sector's preamble in step, and where a
//                sector follows, its sync starts right there and its sectors-to-gap count is
//                one less
//   doubtful     not framed, and the bits around it show that the clock may have slipped a
//                cell inside it: the next sector's sync a few cells off, or gap a cell out of
//                step after it where a reading one cell shorter or longer would pass every
//                check too (codec/SectorBits.h). A clock that slips a cell inside a sector
//                of zeros can still give the weak XOR checksum, but not the frame.
//   sound        neither: nothing that frames a copy follows it (the last sector before a
//                splice, the ADF writer's gap a cell late, a scratched sync, the end of a partly
//                formatted track), and nothing speaks against it. It is as good as framed.
//
// A track is done once every sector has a framed or sound copy and no copy with other data;
// until then the next clock or revolution is tried. At the end each sector takes the data of
// its best copies (framed before sound before doubtful, then the most revolutions; good
// copies that disagree are marked as such, and a tie is bad); a sector whose copies are all
// doubtful is bad. A sector with only bad copies takes a bitwise vote over three or more of
// them when the vote passes every check, else its first bad copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/DiskSurface.h"
#include "codec/FluxDecoder.h"
#include "codec/SectorCodec.h"
#include "codec/SectorMap.h"

namespace Tarvelin {

struct FluxRevolution {
    std::span<const uint32_t> intervalsNs;  // each ends in a transition
    // Index to index; 0 when not known. With it the revolution's end is joined to its start with
    // the time from its last transition to the index.
    uint64_t durationNs = 0;
    uint64_t sumNs = 0;  // of intervalsNs when the caller has it at hand; 0: the decoder adds them up
};

struct TrackFluxOutcome {
    std::array<SectorState, MaxSectorsPerTrack> states{};
    std::array<SectorOrigin, MaxSectorsPerTrack> origins{};
    std::vector<uint8_t> data;  // sectors per track x 512: good or bad data, zeros where missing
    bool anySector = false;     // some copy of a sector of this track side was seen
};

class TrackFluxDecoder {
public:
    explicit TrackFluxDecoder(bool hd);

    void decode(std::span<const FluxRevolution> revolutions, int cylinder, DiskSurface side, TrackFluxOutcome& out);

private:
    // What the bits after a good copy say of it, from worst to best (codec/SectorBits.h).
    enum class Frame { Doubtful, Sound, Framed };
    struct GoodGroup {
        std::array<uint8_t, SectorDataBytes> data;
        uint32_t revolutions = 0;  // bit r: revolution r holds a copy
        int copies = 0;
        Frame frame = Frame::Doubtful;  // the best of its copies
        bool firstPass = false;
    };
    struct Found {
        size_t syncEnd;
        int toGap;
        int group;  // index into the sector's groups, -1 unless a good copy
        int number;
    };
    enum class Clock { Steady, Smooth, Still, Follow, Calm, Brisk };

    void clear();
    void pass(std::span<const FluxRevolution> revolutions, int revolution, Clock clock, bool first);
    void scan(size_t bits, size_t countBelow, std::span<const size_t> starts, bool first);
    bool done() const;
    bool missingSome() const;
    void settle(TrackFluxOutcome& out);

    const bool hd_;
    const int sectorsPerTrack_;
    const double nominalCellNs_;
    double centreNs_ = 0;
    int guessedCells_ = 0;  // added at the join of a revolution without its time to the index
    int currentRevolution_ = 0;  // of the attempt under way; -1 for all in a row
    int cylinder_ = 0;
    DiskSurface side_ = DiskSurface::Lower;
    bool anySector_ = false;
    std::vector<uint64_t> sums_;  // of each revolution's intervals
    std::vector<size_t> heads_;   // intervals of each revolution's start that its join repeats
    std::vector<std::span<const uint32_t>> pieces_;  // of the attempt, in a row
    std::vector<size_t> bitsAfter_;                 // bits up to the end of each piece
    uint32_t joined_ = 0;                           // the interval across the index
    std::vector<uint32_t> intervals_;
    std::vector<uint8_t> runs_;
    std::vector<uint8_t> mfm_;  // only grows: the attempt's bits are its first mfmBytes_ bytes
    size_t mfmBytes_ = 0;
    SmoothScratch smooth_;
    std::vector<size_t> starts_;
    std::vector<Found> found_;
    std::array<uint8_t, MfmSectorBytes> scratch_{};
    SectorStore store_;
    std::array<std::vector<GoodGroup>, MaxSectorsPerTrack> groups_;
    std::array<std::vector<std::array<uint8_t, MfmSectorBytes>>, MaxSectorsPerTrack> bad_;  // MFM from the preamble
    std::array<std::array<uint8_t, SectorDataBytes>, MaxSectorsPerTrack> firstBad_{};  // data of the first
    std::array<uint32_t, MaxSectorsPerTrack> badRevolutions_{};  // bit r: bad_ holds a copy of revolution r
};

}  // namespace Tarvelin
