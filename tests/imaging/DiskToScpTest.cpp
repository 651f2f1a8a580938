// Disk to SCP against the virtual board, over a few cylinders: the image as laid out, its
// revolutions aligned on the index and holding the source sectors, and what each failure
// leaves where the user's file is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/WideText.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"
#include "tests/imaging/ScpImageCheck.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::checkScpLayout;
using testing::expectSourceSectors;

const fs::path Fixtures = MORVANE_FIXTURES_DIR;

Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

struct Call {
    int cylinder;
    DiskSurface side;
    CallbackOperation operation;
    bool operator==(const Call&) const = default;
};

class DiskToScp : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-scp-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        out = dir / "disk.scp";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh board with a disk from an SCP fixture and the configuration the test changes,
    // and a fresh link to it; the calls recorded start again.
    void start(const char* scp, const std::function<void(sim::BoardConfig&)>& setUp = {}) {
        rig = std::make_unique<Rig>();
        calls.clear();
        std::string error;
        ASSERT_TRUE(rig->board.loadScp((Fixtures / scp).string(), &error)) << error;
        sim::BoardConfig config = rig->board.config();
        if (setUp) setUp(config);
        rig->board.setConfig(config);
        ASSERT_TRUE(rig->board.start(&error)) << error;
        ASSERT_TRUE(rig->imager.openAndPrepareDrive(fromUtf8(rig->board.devicePath())))
            << rig->imager.link().lastResultText();
    }
    // A callback that records every call and answers Abort at the given one (counted from 0).
    ReadCallback recorder(int abortAt = -1) {
        return [this, abortAt](int cylinder, DiskSurface side, int retry, int found, int bad, int total,
                               CallbackOperation operation) {
            EXPECT_EQ(retry + found + bad + total, 0);
            calls.push_back({cylinder, side, operation});
            return int(calls.size()) - 1 == abortAt ? WriteResponse::Abort : WriteResponse::Continue;
        };
    }
    int sidesStarted() const {
        int n = 0;
        for (const Call& c : calls) n += c.operation == CallbackOperation::ReadingCylinder;
        return n;
    }
    std::string streamCommands() const {
        std::string commands;
        for (uint8_t b : rig->board.bytesFromPc())
            if (b == '{' || b == 'F') commands += char(b);
        return commands;
    }

    struct Rig {
        sim::VirtualBoard board;
        DiskImager imager;
    };
    fs::path dir, out;
    std::unique_ptr<Rig> rig;
    std::vector<Call> calls;
};

// The flux intervals of the fixture's track in cells, from the index on.
std::vector<long> fixtureCells(const sim::Track& track, bool hd) {
    std::vector<long> cells;
    for (uint32_t ns : track.flux) cells.push_back(std::lround(double(ns) / (hd ? 1000 : 2000)));
    return cells;
}

std::vector<long> capturedCells(const std::vector<uint16_t>& values, bool hd) {
    std::vector<long> cells;
    for (uint16_t v : values) cells.push_back(std::lround(double(v) / (hd ? 40 : 80)));
    return cells;
}

// Where a revolution begins on the disk, in intervals from the index pulse: the board marks the
// pulse on an interval next to it, so a revolution that starts at the pulse begins within a
// few intervals of it. Empty when it begins nowhere near.
std::optional<long> shiftOnDisk(const std::vector<long>& cells, const std::vector<long>& disk) {
    constexpr long From = 10, To = 3010, Reach = 4;
    if (cells.size() < size_t(To) || disk.size() < size_t(To + Reach)) return {};
    for (long shift = -Reach; shift <= Reach; ++shift) {
        bool same = true;
        for (long i = From; i < To && same; ++i) same = cells[size_t(i)] == disk[size_t(i + shift)];
        if (same) return shift;
    }
    return {};
}

TEST_F(DiskToScp, CaptureIsLaidOutTrackByTrackAndHoldsTheSourceSectors) {
    struct Case {
        const char* scp;
        const char* adf;
        bool hd;
        uint8_t features;
        char command;
    };
    for (const Case& c : {Case{"dd-random.scp", "dd-random.adf", false, 0x08, '{'},
                          Case{"dd-formatted.scp", "dd-formatted.adf", false, 0x09, 'F'},
                          Case{"hd-random.scp", "hd-random.adf", true, 0x09, '{'}}) {
        SCOPED_TRACE(c.scp);
        start(c.scp, [&](sim::BoardConfig& config) { config.firmware.features = c.features; });
        constexpr int Cylinders = 3;
        ReadCoverage coverage;
        ASSERT_EQ(rig->imager.diskToSCP(out.wstring(), c.hd, Cylinders, 3, recorder(), &coverage),
                  ReadDiskResult::Success)
            << rig->imager.link().lastResultText();
        EXPECT_EQ(coverage.tracksRead, 6);
        EXPECT_TRUE(coverage.complete());
        EXPECT_EQ(streamCommands(), std::string(6, c.command));

        // One report to start with, then one per side, lower side first.
        std::vector<Call> expected = {{0, DiskSurface::Lower, CallbackOperation::PreparingInterface}};
        for (int cylinder = 0; cylinder < Cylinders; ++cylinder)
            for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper})
                expected.push_back({cylinder, side, CallbackOperation::ReadingCylinder});
        EXPECT_EQ(calls, expected);

        const Bytes image = bytesOf(out);
        const auto tracks = checkScpLayout(image, Cylinders, c.hd, 6, true);
        ASSERT_EQ(tracks.size(), 6u);
        const Bytes adf = bytesOf(Fixtures / c.adf);
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE("track " + std::to_string(t));
            expectSourceSectors(tracks[size_t(t)], t, c.hd, adf);
            // Each revolution starts at the index pulse. (Where the disk has a long run of one
            // interval at the pulse, as these gaps are, the alignment cannot tell the places in
            // it apart, so the revolutions may start an interval or two apart.)
            const std::vector<long> disk = fixtureCells(rig->board.track(t / 2, t % 2), c.hd);
            for (const auto& revolution : tracks[size_t(t)].revolutions)
                EXPECT_TRUE(shiftOnDisk(capturedCells(revolution.values, c.hd), disk).has_value());
        }
    }
}

// A disk whose sides hold different random MFM-like flux, so that a revolution aligned on
// another side's reference would begin somewhere else entirely: every side's first revolution
// sets its own reference at the index pulse.
TEST_F(DiskToScp, EachSideIsAlignedOnItsOwnFirstRevolution) {
    start("dd-random.scp");
    std::mt19937 random(21);
    std::vector<std::vector<long>> disks;
    for (int t = 0; t < 4; ++t) {
        std::vector<uint32_t> flux;
        uint64_t length = 0;
        while (length < 199'000'000) {
            const uint32_t cells = 2 + random() % 3;
            flux.push_back(cells * 2000);
            length += cells * 2000;
        }
        rig->board.setTrack(t / 2, t % 2, flux);
        disks.push_back(fixtureCells(rig->board.track(t / 2, t % 2), false));
    }
    ASSERT_EQ(rig->imager.diskToSCP(out.wstring(), false, 2, 3, recorder()), ReadDiskResult::Success);
    const auto tracks = checkScpLayout(bytesOf(out), 2, false, 4, true);
    ASSERT_EQ(tracks.size(), 4u);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        std::optional<long> first;
        for (const auto& revolution : tracks[size_t(t)].revolutions) {
            const std::optional<long> shift = shiftOnDisk(capturedCells(revolution.values, false), disks[size_t(t)]);
            ASSERT_TRUE(shift.has_value());
            if (!first) first = shift;
            EXPECT_EQ(shift, first);
        }
    }
}

// The steps before the first track: the file is left as it was, and no stream runs.
TEST_F(DiskToScp, RefusalsBeforeTheCaptureLeaveTheFileAlone) {
    struct Case {
        const char* name;
        const char* firmware;
        bool hd;
        int cylinders;
        int abortAt;
        ReadDiskResult result;
    };
    const Bytes old = {1, 2, 3, 4, 5};
    for (const Case& c : {Case{"firmware 1.7", "1.7", false, 80, -1, ReadDiskResult::FirmwareTooOld},
                          // "H" is refused before firmware 1.9.
                          Case{"density refused", "1.8", true, 80, -1, ReadDiskResult::Aborted},
                          Case{"83 cylinders", "1.9", false, 83, -1, ReadDiskResult::CommunicationError},
                          Case{"abort at the start", "1.9", false, 80, 0, ReadDiskResult::Aborted},
                          Case{"abort at the first side", "1.9", false, 80, 1, ReadDiskResult::Aborted}}) {
        SCOPED_TRACE(c.name);
        writeBytes(out, old);
        start("dd-random.scp", [&](sim::BoardConfig& config) {
            std::sscanf(c.firmware, "%d.%d", &config.firmware.major, &config.firmware.minor);
        });
        EXPECT_EQ(rig->imager.diskToSCP(out.wstring(), c.hd, c.cylinders, 3, recorder(c.abortAt)), c.result);
        EXPECT_EQ(bytesOf(out), old);
        EXPECT_EQ(streamCommands(), "");
        EXPECT_EQ(fs::directory_iterator(dir)->path(), out) << "nothing left beside it";
    }

    // No link: nothing is called, nothing is made.
    DiskImager closed;
    fs::remove(out);
    EXPECT_EQ(closed.diskToSCP(out.wstring(), false, 80, 3, recorder()), ReadDiskResult::CommunicationError);
    EXPECT_FALSE(fs::exists(out));

    // A file that cannot be made.
    EXPECT_EQ(rig->imager.diskToSCP((dir / "missing" / "d.scp").wstring(), false, 80, 3, {}),
              ReadDiskResult::FileCreateError);
}

// Trouble part way: the file holds exactly the sides captured before it, with checksum 0 (none
// captured: the old file stays).
TEST_F(DiskToScp, TroublePartWayKeepsTheTracksCaptured) {
    struct Case {
        const char* name;
        std::function<void(sim::BoardConfig&)> setUp;
        int abortAt;
        ReadDiskResult result;
        LinkResult lastResult;
        int tracks;  // captured; -1: every side started but the last
    };
    const Case cases[] = {
        {"seek fails", [](sim::BoardConfig& c) { c.drive.seekFailCylinder = 1; }, -1, ReadDiskResult::PartialSuccess,
         LinkResult::SeekFailed, 2},
        {"first seek fails", [](sim::BoardConfig& c) { c.drive.seekFailCylinder = 0; }, -1,
         ReadDiskResult::PartialSuccess, LinkResult::SeekFailed, 0},
        {"abort on a side", {}, 4, ReadDiskResult::Aborted, LinkResult::Ok, 3},
        // Streams without index pulses: four calls, each stopped after 600 ms of stream time.
        {"no index pulses", [](sim::BoardConfig& c) { c.drive.indexMissing = true; }, -1,
         ReadDiskResult::CommunicationError, LinkResult::ErrorResponse, 0},
        // Pulled while its side streams; the board then sends nothing until stopped.
        {"disk pulled", [](sim::BoardConfig& c) { c.drive.removeDiskAtSeconds = 2.5; }, -1,
         ReadDiskResult::CommunicationError, LinkResult::ReadResponseFailed, -1},
        {"board falls silent", [](sim::BoardConfig& c) { c.link.silenceAfterBytes = 300000; }, -1,
         ReadDiskResult::CommunicationError, LinkResult::ReadResponseFailed, -1},
    };
    const Bytes old = {9, 8, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(out, old);
        start("dd-random.scp", c.setUp);
        ReadCoverage coverage;
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(rig->imager.diskToSCP(out.wstring(), false, 3, 3, recorder(c.abortAt), &coverage), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
        if (c.lastResult != LinkResult::Ok) {
            EXPECT_EQ(rig->imager.link().lastResult(), c.lastResult);
        }
        const int tracks = c.tracks >= 0 ? c.tracks : sidesStarted() - 1;
        EXPECT_EQ(coverage.tracksRead, tracks);
        EXPECT_EQ(coverage.tracksWanted, 6);
        if (tracks == 0) {
            EXPECT_EQ(bytesOf(out), old);
        } else {
            EXPECT_LT(tracks, 6);
            checkScpLayout(bytesOf(out), 3, false, tracks, false);
        }
        EXPECT_EQ(fs::directory_iterator(dir)->path(), out) << "nothing left beside it";
    }
}

TEST_F(DiskToScp, FileThatCannotBeWrittenEndsTheCapture) {
    start("dd-random.scp");
    EXPECT_EQ(rig->imager.diskToSCP(L"/dev/full", false, 2, 3, recorder()), ReadDiskResult::FileWriteError);
    EXPECT_LE(sidesStarted(), 1);
}

}  // namespace
}  // namespace Tarvelin
