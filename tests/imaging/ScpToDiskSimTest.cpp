// The SCP writer against the virtual board: an image of the kind other tools make (several
// revolutions, a coarser resolution, a range that starts above track 0, an extension block
// and a footer) written to a blank disk, whose tracks then read back as the fixture's sectors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/SectorCodec.h"
#include "imagefile/ScpLayout.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<uint16_t>;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

Bytes bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The first revolution of a track of a fixture, read straight from its bytes.
Values fixtureValues(const Bytes& scp, int track) {
    const uint32_t block = scpLoad32(scp.data() + ScpHeaderBytes + 4 * size_t(track));
    const uint32_t count = scpLoad32(scp.data() + block + 4 + 4);
    const uint32_t offset = scpLoad32(scp.data() + block + 4 + 8);
    Values v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = uint16_t(scp[block + offset + 2 * i] << 8 | scp[block + offset + 2 * i + 1]);
    return v;
}

void append32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    scpStore32(b.data() + b.size() - 4, v);
}

// Tracks first to last of dd-random.scp at 50 ns (resolution 1), each block holding three
// revolutions: noise, the fixture's track, another track's data. An extension block sits
// between the table and the blocks, a footer after them.
Bytes otherToolsImage(int first, int last) {
    const Bytes source = bytesOf(fixture("dd-random.scp"));
    Bytes b(ScpFirstBlockOffset, 0);
    std::copy_n("SCP", 3, b.begin());
    b[4] = 0x04, b[5] = 3, b[6] = uint8_t(first), b[7] = uint8_t(last), b[8] = 0x21, b[11] = 1;
    const std::string extension = "EXTS....WRSP";
    for (char c : extension) b.push_back(uint8_t(c));
    std::mt19937 random(7);
    for (int t = first; t <= last; ++t) {
        Values noise(9000);
        for (uint16_t& v : noise) v = uint16_t(20 + random() % 200);
        Values data;
        for (uint16_t v : fixtureValues(source, t)) data.push_back(uint16_t((v + 1) / 2));
        const Values other = fixtureValues(source, t + 20);
        const std::vector<const Values*> revolutions = {&noise, &data, &other};

        scpStore32(b.data() + ScpHeaderBytes + 4 * size_t(t), uint32_t(b.size()));
        const size_t block = b.size();
        b.insert(b.end(), {'T', 'R', 'K', uint8_t(t)});
        uint32_t offset = 4 + 12 * 3;
        for (const Values* r : revolutions) {
            append32(b, 0);
            append32(b, uint32_t(r->size()));
            append32(b, offset);
            offset += uint32_t(2 * r->size());
        }
        for (const Values* r : revolutions)
            for (uint16_t v : *r) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        EXPECT_EQ(b.size() - block, offset);
    }
    b.insert(b.end(), 48, 0x5A);  // footer
    return b;
}

TEST(ScpToDiskSim, OtherToolsImageWritesItsChosenRevolutions) {
    const int first = 5, last = 8;  // cylinder 2 upper to cylinder 4 lower
    const Bytes image = otherToolsImage(first, last);
    char name[] = "/tmp/morvane-scps-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, image.data(), image.size()), ssize_t(image.size()));
    close(fd);
    const std::string path = name;

    sim::VirtualBoard board;
    board.loadBlank(false);
    ASSERT_TRUE(board.start());
    DiskImager imager;
    const std::string port = board.devicePath();
    ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(port.begin(), port.end())));
    std::vector<int> written;
    const WriteDiskResult result = imager.scpToDisk(std::wstring(path.begin(), path.end()), EraseFirst{false},
                                                    [&](int cylinder, DiskSurface side, bool, CallbackOperation op) {
                                                        if (op == CallbackOperation::WritingCylinder)
                                                            written.push_back(cylinder * 2 + headOf(side));
                                                        return WriteResponse::Continue;
                                                    });
    ASSERT_EQ(result, WriteDiskResult::Success) << imager.link().lastResultText();
    EXPECT_EQ(written, (std::vector<int>{5, 6, 7, 8}));
    EXPECT_TRUE(bytesOf(path) == image);
    std::remove(path.c_str());

    // Tracks outside the range stay blank; those inside hold the fixture's sectors.
    EXPECT_TRUE(board.track(2, 0).flux.empty());
    EXPECT_TRUE(board.track(4, 1).flux.empty());
    const Bytes adf = bytesOf(fixture("dd-random.adf"));
    ArduinoLink& link = imager.link();
    std::vector<uint8_t> mfm(13888);
    for (int t = first; t <= last; ++t) {
        SCOPED_TRACE(t);
        const DiskSurface side = t % 2 ? DiskSurface::Upper : DiskSurface::Lower;
        ASSERT_EQ(link.selectTrack(t / 2, 1), LinkResult::Ok);
        ASSERT_EQ(link.selectSurface(side), LinkResult::Ok);
        SectorStore store;
        for (int read = 0; read < 3 && store.good.size() < 11; ++read) {
            ASSERT_EQ(readCurrentTrack(link, mfm, 0), LinkResult::Ok);
            findSectors(mfm, false, t / 2, side, store, false);
        }
        ASSERT_EQ(store.good.size(), 11u);
        for (const DecodedSector& s : store.good)
            EXPECT_EQ(std::memcmp(s.data.data(), adf.data() + (size_t(t) * 11 + size_t(s.sectorNumber())) * 512, 512),
                      0)
                << "sector " << s.sectorNumber();
    }
}

// With nobody to ask, a track that reads back with other data is accepted, and the job says it
// did not verify; a board whose first write of the track did not take verifies after a rewrite.
TEST(ScpToDiskSim, AVerifyWithoutCallbackNeverCallsAMismatchVerified) {
    char name[] = "/tmp/morvane-scps-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = name;
    sim::VirtualBoard source;
    ASSERT_TRUE(source.loadAdf(fixture("dd-random.adf")));
    for (int t = 4; t < sim::TrackCount; ++t) source.setTrack(t / 2, t % 2, sim::Track{});
    ASSERT_TRUE(source.saveScp(path));

    struct Case {
        sim::StoredFault::Kind kind;
        int writes;
        WriteDiskResult result;
        int unverified;
    };
    for (const Case& c : {Case{sim::StoredFault::Kind::Byte, -1, WriteDiskResult::VerifyErrors, 1},
                          Case{sim::StoredFault::Kind::Track, -1, WriteDiskResult::VerifyErrors, 11},
                          Case{sim::StoredFault::Kind::Sector, 1, WriteDiskResult::Success, 0}}) {
        SCOPED_TRACE(int(c.kind));
        sim::VirtualBoard board;
        ASSERT_TRUE(board.loadAdf(fixture("dd-formatted.adf")));
        sim::DriveFaults faults = board.config().drive;
        faults.stored.push_back({0, 1, 9, c.kind, c.writes});
        board.setDriveFaults(faults);
        ASSERT_TRUE(board.start());
        DiskImager imager;
        const std::string port = board.devicePath();
        ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(port.begin(), port.end())));
        EXPECT_EQ(imager.scpToDisk(std::wstring(path.begin(), path.end()), EraseFirst{false}, Verify{true}, {}),
                  c.result);
        const FluxWriteReport& report = imager.fluxWriteReport();
        EXPECT_EQ(report.imageSectors - report.verifiedSectors, c.unverified);
        EXPECT_TRUE(report.notVerified.empty());
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace Tarvelin
