// Flux images shaped like real Amiga disks, written to the virtual board: tracks written from
// anywhere (an Amiga writes a track in one go from wherever the head is, so the gap lies
// anywhere and a sector runs across the index), IPF tracks longer than a revolution and
// spliced inside the track, drives at 290 to 310 rpm. Every sector must read back as the ADF
// has it, and no group of a flux write may stand for less time than the board needs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "codec/FluxWriteEncoder.h"
#include "codec/SectorCodec.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"
#include "tests/support/TurnedImages.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string FixtureAdf = std::string(MORVANE_FIXTURES_DIR) + "/dd-random.adf";
constexpr int LastTrack = 5;  // cylinders 0 to 2, both sides

Bytes bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A drive of the given speed with a little wobble from one revolution to the next, holding a
// disk that was written with other data before.
sim::BoardConfig driveAt(double rpm) {
    sim::BoardConfig config;
    config.drive.rpm = rpm;
    config.drive.rpmJitter = 0.2;
    return config;
}

void loadOldDisk(sim::VirtualBoard& board) {
    board.loadAdf(std::string(MORVANE_FIXTURES_DIR) + "/dd-formatted.adf");
}

// Tracks 0 to LastTrack, read through the link as the disk reader does, hold the ADF's sectors.
void expectTracksHoldTheAdf(ArduinoLink& link) {
    const Bytes adf = bytesOf(FixtureAdf);
    std::vector<uint8_t> mfm(DdTrackBytes);
    for (int t = 0; t <= LastTrack; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const DiskSurface side = t % 2 ? DiskSurface::Upper : DiskSurface::Lower;
        ASSERT_EQ(link.selectTrack(t / 2, 1), LinkResult::Ok);
        ASSERT_EQ(link.selectSurface(side), LinkResult::Ok);
        SectorStore store;
        for (int read = 0; read < 3 && store.good.size() < DdSectorsPerTrack; ++read) {
            ASSERT_EQ(readCurrentTrack(link, mfm, 0), LinkResult::Ok);
            findSectors(mfm, false, t / 2, side, store, false);
        }
        ASSERT_EQ(store.good.size(), size_t(DdSectorsPerTrack));
        for (const DecodedSector& s : store.good)
            EXPECT_EQ(std::memcmp(s.data.data(), adf.data() + (size_t(t) * 11 + size_t(s.sectorNumber())) * 512, 512),
                      0)
                << "sector " << s.sectorNumber();
    }
}

struct ScpCase {
    std::string name;
    std::function<uint64_t(int)> shiftBytes;
};

TEST(TurnedTracksWrite, ScpReadsBackAsItsAdfAtEveryTurnAndSpeed) {
    std::mt19937 random(2027);
    std::vector<uint64_t> perTrack;
    for (int t = 0; t <= LastTrack; ++t) perTrack.push_back(random() % 12500);
    const ScpCase cases[] = {
        {"GapAtTheIndex", [](int) { return 0; }},
        {"By1000Bytes", [](int) { return 1000; }},
        {"By6000Bytes", [](int) { return 6000; }},
        {"By9001Bytes", [](int) { return 9001; }},
        {"RandomPerTrack", [&](int t) { return perTrack[size_t(t)]; }},
    };
    char pattern[] = "/tmp/morvane-turned-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    for (const ScpCase& c : cases) {
        const std::string image = dir + "/" + c.name + ".scp";
        ASSERT_TRUE(testing::saveTurnedScp(FixtureAdf, LastTrack, c.shiftBytes, image));
        const Bytes before = bytesOf(image);
        for (double rpm : {290.0, 300.0, 310.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(int(rpm)) + " rpm");
            sim::VirtualBoard board(driveAt(rpm));
            loadOldDisk(board);
            ASSERT_TRUE(board.start());
            DiskImager imager;
            ASSERT_TRUE(imager.openAndPrepareDrive(wide(board.devicePath())));
            // At the fastest speed, with the read-back that finds every sector where it should be.
            ASSERT_EQ(imager.scpToDisk(wide(image), EraseFirst{false}, Verify{rpm > 300}, {}), WriteDiskResult::Success)
                << imager.link().lastResultText();
            EXPECT_TRUE(imager.tracksNotVerified().empty());
            EXPECT_TRUE(bytesOf(image) == before);
            EXPECT_GE(board.shortestFluxGroupUnits(), FluxGroupMinUnits);
            EXPECT_TRUE(board.lastWrite().indexAligned);
            expectTracksHoldTheAdf(imager.link());
        }
        std::remove(image.c_str());
    }
    rmdir(dir.c_str());
}

struct IpfCase {
    std::string name;
    uint32_t lengthBits;
    uint32_t splice;  // 0: at the index, written index-aligned
    double spliceShare;
};

TEST(TurnedTracksWrite, IpfReadsBackAsItsAdfWithTheSpliceAnywhereAndTracksLongerThanARevolution) {
    const Bytes adf = bytesOf(FixtureAdf);
    const IpfCase cases[] = {
        {"OverlapZero", 100150, 0, 2.0 / 3},
        {"OverlapZeroLongTrack", 102542, 0, 2.0 / 3},
        {"SpliceInside", 100150, 61000, 0.5},
        {"SpliceInsideLongTrack", 102542, 33001, 0.4},
    };
    for (const IpfCase& c : cases) {
        for (double rpm : {290.0, 300.0, 310.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(int(rpm)) + " rpm");
            fakecaps::FakeCapsSession fake;
            const std::string path =
                fake.writeImage(testing::ipfImage(adf, LastTrack, c.lengthBits, c.splice, c.spliceShare), "turned.ipf");
            sim::VirtualBoard board(driveAt(rpm));
            loadOldDisk(board);
            ASSERT_TRUE(board.start());
            DiskImager imager;
            ASSERT_TRUE(imager.openAndPrepareDrive(wide(board.devicePath())));
            ASSERT_EQ(imager.ipfToDisk(wide(path), EraseFirst{false}, Verify{rpm > 300}, {}), WriteDiskResult::Success)
                << imager.link().lastResultText();
            EXPECT_TRUE(imager.tracksNotVerified().empty());
            EXPECT_GE(board.shortestFluxGroupUnits(), FluxGroupMinUnits);
            EXPECT_EQ(board.lastWrite().indexAligned, c.splice == 0);
            expectTracksHoldTheAdf(imager.link());
        }
    }
}

}  // namespace
}  // namespace Tarvelin
