// The flux fallback of the ADF reader against the virtual board: a sector that the board's own
// track read never gets right but whose flux is clean is decoded from a flux capture once the
// reads of its track are given up, and is marked as had from flux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/AdfReadRecord.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// check for emptiness themselves.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

constexpr int Cylinders = 13;
// The fault sits on the last side imaged: track 12 * 2 + 1 = 25 of the 26 that 13 cylinders give.
constexpr int FaultCylinder = 12, FaultHead = 1, FaultSector = 4;

TEST(FluxFallback, ASectorOnlyTheFluxHoldsFillsTheTrackAfterTheReadsAreGivenUp) {
    const Bytes source = readFile(std::string(MORVANE_FIXTURES_DIR) + "/dd-random.adf");
    ASSERT_FALSE(source.empty());
    // The image covers only the first 13 cylinders, 13 * 2 * 11 * 512 = 146,432 bytes; the fixture
    // must hold at least that many, as only emptiness is checked above.
    const Bytes want(source.begin(), source.begin() + Cylinders * 2 * 11 * 512);
    struct Case {
        const char* what;
        sim::SectorFault::Kind kind;
        bool fallback;
        ReadDiskResult result;
        SectorState state;
        SectorOrigin origin;
    };
    const Case cases[] = {
        {"without the fallback the bad copy is kept", sim::SectorFault::Kind::FluxOnly, false,
         ReadDiskResult::PartialSuccess, SectorState::BadChecksum, SectorOrigin::None},
        {"the flux gives it good", sim::SectorFault::Kind::FluxOnly, true, ReadDiskResult::Success,
         SectorState::Good, SectorOrigin::Flux},
        {"bad in the flux too: the bad copy is kept", sim::SectorFault::Kind::Bad, true,
         ReadDiskResult::PartialSuccess, SectorState::BadChecksum, SectorOrigin::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::BoardConfig config;
        config.drive.sectors.push_back({FaultCylinder, FaultHead, FaultSector, c.kind, 0});
        sim::VirtualBoard board(config);
        board.loadAdfBytes(source, false);
        ASSERT_TRUE(board.start());
        DiskImager imager;
        const std::string port = board.devicePath();
        ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(port.begin(), port.end())));

        // Two retries, then Ignore, as `--retries 2 --on-error ignore` answers.
        int skips = 0;
        // Retries 0 to 2 continue and the first call past them skips, so `skips` counts the tracks
        // given up.
        const ReadCallback callback = [&](int, DiskSurface, int retry, int, int, int, CallbackOperation op) {
            if (op == CallbackOperation::PreparingInterface || retry <= 2) return WriteResponse::Continue;
            ++skips;
            return WriteResponse::Skip;
        };
        // The process id keeps test processes running at once off each other's file; the cases run
        // in turn and reuse the name.
        const std::string out = "/tmp/morvane-fallback-" + std::to_string(getpid()) + ".adf";
        AdfReadRecord record(false, Cylinders);
        EXPECT_EQ(imager.diskToADF(std::wstring(out.begin(), out.end()), false, Cylinders, callback, nullptr, &record,
                                   FluxFallback{c.fallback}),
                  c.result);
        // One skip is expected even where the flux gives the sector good: the fallback follows the
        // giving up and does not replace it.
        EXPECT_EQ(skips, 1);
        const Bytes got = readFile(out);
        std::remove(out.c_str());
        // Has to stop the test on a mismatch, since the offsets below index both buffers
        // unchecked.
        ASSERT_EQ(got.size(), want.size());
        // (25 * 11 + 4) * 512 = 142,848, the faulty sector's offset in the ADF.
        const size_t at = ((FaultCylinder * 2 + FaultHead) * 11 + FaultSector) * 512;
        // Works both ways: a sector recorded as bad must also differ from the source.
        EXPECT_EQ(std::equal(got.begin() + long(at), got.begin() + long(at + 512), want.begin() + long(at)),
                  c.state == SectorState::Good);
        // Blanking the faulty sector in both copies lets one comparison cover all the others,
        // whatever the case left there.
        Bytes rest = got, wantRest = want;
        std::fill_n(rest.begin() + long(at), 512, 0);
        std::fill_n(wantRest.begin() + long(at), 512, 0);
        EXPECT_TRUE(rest == wantRest);
        const TrackRecord& track = record.map().track(FaultCylinder * 2 + FaultHead);
        EXPECT_EQ(track.sectors[FaultSector], c.state);
        EXPECT_EQ(track.origins[FaultSector], c.origin);
        // Sector 0 shares the faulty track and so its rereads, while track 0 needed none.
        EXPECT_EQ(track.origins[0], SectorOrigin::Retried);
        EXPECT_EQ(record.map().track(0).origins[0], SectorOrigin::Clean);
    }
}

}  // namespace
}  // namespace Tarvelin
