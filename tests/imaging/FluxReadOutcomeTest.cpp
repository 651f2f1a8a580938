// The rule that ends a flux read: a side whose AmigaDOS sectors do not all decode is damage, a
// side without any is not, and only a successful capture is made partial by it.
#include <gtest/gtest.h>

#include "imaging/FluxReadOutcome.h"

namespace Tarvelin {
namespace {

using S = SectorState;

TrackRecord trackOf(std::initializer_list<std::pair<int, S>> states, S rest, bool done = true) {
    TrackRecord track;
    track.done = done;
    track.sectors.fill(rest);
    for (const auto& [sector, state] : states) track.sectors[size_t(sector)] = state;
    return track;
}

TEST(FluxReadOutcome, ASideIsDamagedWhenItHoldsAmigaDosSectorsThatDoNotAllDecode) {
    struct Case {
        const char* name;
        TrackRecord track;
        bool damaged;
    };
    const Case cases[] = {
        {"all good", trackOf({}, S::Good), false},
        {"one bad checksum", trackOf({{7, S::BadChecksum}}, S::Good), true},
        {"one never found", trackOf({{0, S::Missing}}, S::Good), true},
        {"the last sector never found", trackOf({{10, S::Missing}}, S::Good), true},
        {"only bad copies", trackOf({}, S::BadChecksum), true},
        {"one good copy, the rest never found", trackOf({{4, S::Good}}, S::Missing), true},
        {"no sector at all", trackOf({}, S::Missing), false},
        {"not captured", trackOf({}, S::NotRead, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fluxTrackDamaged(c.track, 11), c.damaged);
    }
    // Sectors beyond the track's count are not looked at: a DD side of 11.
    EXPECT_FALSE(fluxTrackDamaged(trackOf({{11, S::BadChecksum}, {21, S::Missing}}, S::Good), 11));
    EXPECT_TRUE(fluxTrackDamaged(trackOf({{21, S::Missing}}, S::Good), 22));
}

TEST(FluxReadOutcome, OnlyASuccessfulCaptureWithADamagedSideBecomesPartial) {
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) map.track(t) = trackOf({}, S::Good);
    map.track(20) = trackOf({}, S::Missing);  // no sectors: not damage
    EXPECT_EQ(fluxReadResult(ReadDiskResult::Success, map), ReadDiskResult::Success);
    EXPECT_TRUE(damagedFluxTracks(map).empty());

    map.track(81) = trackOf({{7, S::BadChecksum}}, S::Good);
    map.track(3) = trackOf({{2, S::Missing}}, S::Good);
    EXPECT_EQ(damagedFluxTracks(map), (std::vector<int>{3, 81}));
    EXPECT_EQ(fluxReadResult(ReadDiskResult::Success, map), ReadDiskResult::PartialSuccess);
    for (ReadDiskResult other : {ReadDiskResult::Aborted, ReadDiskResult::CommunicationError, ReadDiskResult::FileWriteError,
                                 ReadDiskResult::PartialSuccess}) {
        SCOPED_TRACE(int(other));
        EXPECT_EQ(fluxReadResult(other, map), other);
    }
}

}  // namespace
}  // namespace Tarvelin
