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
#include "imaging/DiskImager.h"
#include "imaging/SectorCodec.h"
#include "sim/AmigaTrack.h"
#include "sim/VirtualBoard.h"
#include "transfer/FluxWriteEncoder.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string FixtureAdf = std::string(MORVANE_FIXTURES_DIR) + "/dd-random.adf";
constexpr int LastTrack = 5;           // cylinders 0 to 2, both sides
constexpr uint64_t MfmByteNs = 16000;  // 8 cells of 2 us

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

// The fixture's tracks 0 to LastTrack, each turned by shiftBytes(track) MFM bytes, as an SCP of
// one revolution made by the virtual board.
std::string turnedScp(const std::string& path, const std::function<uint64_t(int)>& shiftBytes) {
    sim::VirtualBoard source;
    EXPECT_TRUE(source.loadAdf(FixtureAdf));
    for (int t = 0; t < sim::TrackCount; ++t) {
        const sim::Track track = source.track(t / 2, t % 2);
        source.setTrack(t / 2, t % 2, t <= LastTrack ? sim::turnedTrack(track, shiftBytes(t) * MfmByteNs) : sim::Track{});
    }
    EXPECT_TRUE(source.saveScp(path));
    return path;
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
        const std::string image = turnedScp(dir + "/" + c.name + ".scp", c.shiftBytes);
        const Bytes before = bytesOf(image);
        for (double rpm : {290.0, 300.0, 310.0}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(int(rpm)) + " rpm");
            sim::VirtualBoard board(driveAt(rpm));
            loadOldDisk(board);
            ASSERT_TRUE(board.start());
            DiskImager imager;
            ASSERT_TRUE(imager.openAndPrepareDrive(wide(board.devicePath())));
            ASSERT_EQ(imager.scpToDisk(wide(image), EraseFirst{false}, {}), WriteDiskResult::Success)
                << imager.link().lastResultText();
            EXPECT_TRUE(bytesOf(image) == before);
            EXPECT_GE(board.shortestFluxGroupUnits(), FluxGroupMinUnits);
            EXPECT_TRUE(board.lastWrite().indexAligned);
            expectTracksHoldTheAdf(imager.link());
        }
        std::remove(image.c_str());
    }
    rmdir(dir.c_str());
}

// An AmigaDOS track of lengthBits cells as an IPF holds it: the fixture's sectors back to
// back, then gap (MFM zeros) to the end, turned so that the splice, `spliceShare` of the way
// through the gap, lies at bit `splice`.
fakecaps::Track ipfTrack(int track, uint32_t lengthBits, uint32_t splice, double spliceShare, const Bytes& adf) {
    const std::vector<uint8_t> built = sim::buildAmigaTrackMfm(track, false, adf.data() + size_t(track) * 11 * 512);
    // The builder's layout: a third of the spare room before sector 0, the rest after sector 10.
    const size_t sectorsFrom = (built.size() - 11 * 1088) / 3;
    std::vector<uint8_t> ring;  // one cell an entry
    for (size_t i = sectorsFrom * 8; i < (sectorsFrom + 11 * 1088) * 8; ++i) ring.push_back((built[i / 8] >> (7 - i % 8)) & 1);
    const size_t gap = lengthBits - ring.size();
    // A 0 at both ends of the gap keeps transitions apart where it meets the sectors.
    for (size_t j = 0; j < gap; ++j) ring.push_back(j % 2 == 1 && j + 1 < gap ? 1 : 0);
    const size_t spliceInRing = 11 * 1088 * 8 + size_t(double(gap) * spliceShare);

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
            fakecaps::Image image;
            image.highestCylinder = LastTrack / 2;
            for (int t = 0; t <= LastTrack; ++t) image.tracks.push_back(ipfTrack(t, c.lengthBits, c.splice, c.spliceShare, adf));
            const std::string path = fake.writeImage(image, "turned.ipf");
            sim::VirtualBoard board(driveAt(rpm));
            loadOldDisk(board);
            ASSERT_TRUE(board.start());
            DiskImager imager;
            ASSERT_TRUE(imager.openAndPrepareDrive(wide(board.devicePath())));
            ASSERT_EQ(imager.ipfToDisk(wide(path), EraseFirst{false}, {}), WriteDiskResult::Success)
                << imager.link().lastResultText();
            EXPECT_GE(board.shortestFluxGroupUnits(), FluxGroupMinUnits);
            EXPECT_EQ(board.lastWrite().indexAligned, c.splice == 0);
            expectTracksHoldTheAdf(imager.link());
        }
    }
}

}  // namespace
}  // namespace Tarvelin
