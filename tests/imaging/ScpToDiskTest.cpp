// The SCP writer against a scripted board: which revolution goes out and how, the order of the
// tracks and the commands around each write, the one retry, the checks before the first track,
// and files that are cut short, damaged or crafted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/FluxSplice.h"
#include "codec/FluxWriteEncoder.h"
#include "imaging/DiskImager.h"
#include "tests/flux/FluxWriteScriptedBoard.h"
#include "tests/flux/ScpTestFiles.h"

namespace Tarvelin {
namespace {

using testing::FluxScript;
using testing::FluxWriteScriptedBoard;
using testing::FluxWriteSeen;
using namespace test;
using R = WriteDiskResult;
using Values = std::vector<uint16_t>;
using Intervals = std::vector<uint32_t>;

// Owns a file under /tmp for the length of a scope. The destructor removes it, so the object has
// to outlive each job that is given its name.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/morvane-scpw-XXXXXX";
        // mkstemp creates the file and puts the unique name into the array in place, so the
        // pattern has to be writable. The descriptor has no further use and is closed at once; the
        // bytes go in through a stream opened by path.
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before a job opens it.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    // Widening byte by byte is right only for ASCII, which the pattern in the constructor keeps
    // to.
    std::wstring name() const { return std::wstring(path_.begin(), path_.end()); }
    // Reads the file again on each call, so a comparison with the bytes first put in shows whether
    // a job changed it.
    Bytes bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Double-density flux values (25 ns ticks): 4, 6 and 8 us in a random mix.
Values ddValues(size_t count, unsigned seed) {
    // The same count and seed give the same values again, which lets a test rebuild the expected
    // track instead of keeping it.
    std::mt19937 random(seed);
    Values v(count);
    // The remainders 0, 1 and 2 give 160, 240 and 320 ticks; at 25 ns these are 4000, 6000 and
    // 8000 ns.
    for (uint16_t& x : v) x = uint16_t(160 + 80 * (random() % 3));
    return v;
}

// One revolution per track, tracks first to last.
Bytes ddImage(int first, int last, size_t values = 600) {
    std::vector<RawTrack> tracks;
    // The track number is the seed, so tracks differ from each other and data written to the wrong
    // place does not match.
    for (int t = first; t <= last; ++t) tracks.push_back({t, {ddValues(values, unsigned(t))}});
    return rawImage(1, uint8_t(first), uint8_t(last), tracks);
}

// What the file's values mean, worked out here and not by the reader.
Intervals intervalsOf(const Values& values, uint32_t tickNs) {
    Intervals out;
    // A zero is 65536 ticks without a flux change, so it yields no interval but lengthens the next
    // one. The values 0, 0, 10 at 25 ns become a single interval of 131082 ticks, or 3277050 ns.
    // Zeros at the very end yield nothing.
    uint64_t carry = 0;
    for (uint16_t v : values) {
        if (v == 0) {
            carry += 65536;
            continue;
        }
        out.push_back(uint32_t((carry + v) * tickNs));
        carry = 0;
    }
    return out;
}

// The data the flux write sends for these intervals (no AmigaDOS gap in them) as the SCP writer
// asks for it: fitted as a whole.
Bytes fluxData(const Intervals& intervals, float rpm) {
    FluxWriteRequest request;
    const Intervals fitted = fittedWhole(intervals, rpm);
    request.intervals = fitted;
    request.rpm = rpm;
    FluxWriteBytes out;
    EXPECT_EQ(encodeFluxWrite(request, out), FluxWritePlan::Write);
    return out.data;
}

// One imager connected to one scripted board. A constructor cannot use ASSERT, so the outcome of
// opening is kept in opened, and a test has to check it before it writes.
struct ScriptedJob {
    explicit ScriptedJob(FluxScript script = {}) : board(std::move(script)) {
        opened = imager.openAndPrepareDrive(board.port());
        // Opening the drive sends commands of its own. Their number is noted here so that
        // commands() can leave them out and the tests compare only what the job sent.
        prepared = board.commands().size();
    }
    // The commands the job sent.
    std::string commands() { return board.commands().substr(prepared); }
    R write(const std::wstring& file, EraseFirst eraseFirst = EraseFirst{false}, const WriteCallback& callback = {}) {
        return imager.scpToDisk(file, eraseFirst, callback);
    }

    // The board is declared before the imager so that it exists first and is destroyed last: the
    // imager's link never outlasts the port it is connected to.
    FluxWriteScriptedBoard board;
    DiskImager imager;
    bool opened = false;
    size_t prepared = 0;
};

TEST(ScpToDisk, WritesTheSecondRevolutionOfEachTrackAtTheMeasuredSpeed) {
    struct Case {
        std::string name;
        int revolutions;
        uint8_t resolution;
        size_t written;  // the revolution expected on the disk
    };
    const Case cases[] = {
        {"OneRevolution", 1, 0, 0},   {"TwoRevolutions", 2, 0, 1}, {"ThreeRevolutions", 3, 0, 1},
        {"FiveRevolutions", 5, 0, 1}, {"Resolution1", 3, 1, 1},    {"Resolution3", 2, 3, 1},
    };
    for (const Case& c : cases) {
        std::vector<Values> revolutions;
        for (int r = 0; r < c.revolutions; ++r) revolutions.push_back(ddValues(700 + 10 * size_t(r), unsigned(r + 5)));
        // Two zeros carry 131072 ticks into the next value.
        revolutions[c.written].insert(revolutions[c.written].begin() + 100, {0, 0, 10});
        const TempFile file(rawImage(uint8_t(c.revolutions), 0, 0, {{0, revolutions}}, 0x03, 0, c.resolution));

        ScriptedJob job({.rpm = "302.50"});
        ASSERT_TRUE(job.opened) << c.name;
        ASSERT_EQ(job.write(file.name()), R::Success) << c.name;
        const auto writes = job.board.writes();
        ASSERT_EQ(writes.size(), 1u) << c.name;
        // No AmigaDOS gap in these tracks: written from the index.
        EXPECT_EQ(writes[0].header, (std::array<uint8_t, 4>{0, 0, 0, 1})) << c.name;
        const uint32_t tick = (uint32_t(c.resolution) + 1) * 25;
        EXPECT_TRUE(writes[0].data == fluxData(intervalsOf(revolutions[c.written], tick), 302.5f)) << c.name;
    }
}

TEST(ScpToDisk, TracksGoInOrderEachSeekedAndErasedBeforeItsWrite) {
    // Tracks 3 to 6, blocks after an extension block, a footer after the data.
    Bytes image = rawImage(
        1, 3, 6, {{5, {ddValues(500, 5)}}, {3, {ddValues(500, 3)}}, {6, {ddValues(500, 6)}}, {4, {ddValues(500, 4)}}},
        0x23, 0, 0, 64);
    // Put where the first block would otherwise start, so a reader that assumes a block there
    // instead of following the track table fails.
    std::copy_n("EXTS", 4, image.begin() + long(ScpFirstBlockOffset));
    image.insert(image.end(), 48, 0xA5);
    const TempFile file(image);
    const Bytes before = file.bytes();
    {
        ScriptedJob job;
        ASSERT_TRUE(job.opened);
        ASSERT_EQ(job.write(file.name()), R::Success);
        // After the checks ^, P and T, each track has its own seek (=), its side ([ upper, ]
        // lower), an erase (w) and the write (W). Tracks 4 and 5 share cylinder 2, yet the seek is
        // sent for both.
        EXPECT_EQ(job.commands(), "^PT=[wW=]wW=[wW=]wW");
        const auto writes = job.board.writes();
        ASSERT_EQ(writes.size(), 4u);
        // Cylinder and head are the track number divided by two and its remainder: track 3 is
        // cylinder 1, head 1, and track 6 is cylinder 3, head 0.
        const int places[4][2] = {{1, 1}, {2, 0}, {2, 1}, {3, 0}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(writes[i].cylinder, places[i][0]) << i;
            EXPECT_EQ(writes[i].head, places[i][1]) << i;
            // The seed is the track number, 3 + i, as in the image above.
            EXPECT_TRUE(writes[i].data == fluxData(intervalsOf(ddValues(500, unsigned(3 + i)), 25), 300)) << i;
        }
    }
    {
        ScriptedJob job;
        ASSERT_TRUE(job.opened);
        ASSERT_EQ(job.write(file.name(), EraseFirst{true}), R::Success);
        // Erasing first adds X and one more w to each track; the usual w and W still follow.
        EXPECT_EQ(job.commands(), "^PT=[XwwW=]XwwW=[XwwW=]XwwW");
    }
    EXPECT_EQ(file.bytes(), before);
}

TEST(ScpToDisk, LostOrGarbledDataIsErasedAndWrittenOnceMore) {
    const TempFile file(ddImage(0, 0));
    struct Case {
        // One answer of the board per write attempt, in order: "Z1" fails the first and accepts
        // the second.
        std::string statuses;
        R result;
        LinkResult last;
        std::string commands;
    };
    // Only Z and Y earn a second attempt, which erases again but does not seek. The result left on
    // the link is that of the last attempt, so "YZ" and "ZY" end differently. X and 7 end the job
    // at once.
    const Case cases[] = {
        {"Z1", R::Success, LinkResult::Ok, "=]wWwW"},
        {"Y1", R::Success, LinkResult::Ok, "=]wWwW"},
        {"ZZ", R::CommunicationError, LinkResult::SerialOverrun, "=]wWwW"},
        {"YZ", R::CommunicationError, LinkResult::SerialOverrun, "=]wWwW"},
        {"ZY", R::CommunicationError, LinkResult::BoardReceivedBadData, "=]wWwW"},
        {"X", R::CommunicationError, LinkResult::WriteTimeout, "=]wW"},
        {"7", R::CommunicationError, LinkResult::UnknownResponse, "=]wW"},
    };
    for (const Case& c : cases) {
        ScriptedJob job({.statuses = c.statuses});
        ASSERT_TRUE(job.opened);
        EXPECT_EQ(job.write(file.name()), c.result) << c.statuses;
        EXPECT_EQ(job.imager.link().lastResult(), c.last) << c.statuses;
        EXPECT_EQ(job.commands(), "^PT" + c.commands) << c.statuses;
        const auto writes = job.board.writes();
        // The second attempt sends the same bytes.
        if (writes.size() == 2) {
            EXPECT_TRUE(writes[0].data == writes[1].data);
        }
    }
}

TEST(ScpToDisk, ChecksBeforeTheFirstTrack) {
    const TempFile file(ddImage(0, 1));
    const std::wstring missing = L"/tmp/morvane-scpw-no-such-file.scp";
    struct Case {
        std::string name;
        FluxScript script;
        std::wstring file;
        R result;
        LinkResult last;
        std::string commands;
    };
    const Case cases[] = {
        // The firmware and the disk are looked at before the file is opened.
        {"Firmware1917", {.build = 17}, missing, R::FirmwareTooOld, LinkResult::Ok, ""},
        {"NoDisk", {.noDisk = true}, missing, R::CommunicationError, LinkResult::NoDiskInDrive, "^"},
        {"MissingFile", {}, missing, R::FileOpenError, LinkResult::Ok, "^"},
        {"DriveNotTurning", {.rpm = "0.00"}, file.name(), R::CommunicationError, LinkResult::NoDiskInDrive, "^P"},
        {"HighDensityDisk", {.density = 'H'}, file.name(), R::DensityMismatch, LinkResult::Ok, "^PT"},
        {"DensityCheckFindsNoDisk",
         {.density = 'x'},
         file.name(),
         R::CommunicationError,
         LinkResult::NoDiskInDrive,
         "^PT"},
        // Firmware that cannot tell the density: the disk is taken as double density.
        {"NoDensityDetection", {.features = 0, .density = 'H'}, file.name(), R::Success, LinkResult::Ok, "^P=]wW=[wW"},
        // 1.9.18 erases through the flux path, but only 1.9.21 writes flux: refused before
        // anything reaches the drive.
        {"Firmware1918", {.build = 18}, file.name(), R::CommunicationError, LinkResult::OldFirmware, ""},
        {"Firmware1920", {.build = 20}, file.name(), R::CommunicationError, LinkResult::OldFirmware, ""},
        {"Firmware1921", {.build = 21}, file.name(), R::Success, LinkResult::Ok, "^PT=]wW=[wW"},
        {"WriteProtected",
         {.ready = 'N'},
         file.name(),
         R::CommunicationError,
         LinkResult::DiskWriteProtected,
         "^PT=]wW"},
    };
    for (const Case& c : cases) {
        ScriptedJob job(c.script);
        ASSERT_TRUE(job.opened) << c.name;
        EXPECT_EQ(job.write(c.file), c.result) << c.name;
        EXPECT_EQ(job.imager.link().lastResult(), c.last) << c.name;
        EXPECT_EQ(job.commands(), c.commands) << c.name;
    }
    {
        ScriptedJob job({.build = 20});
        ASSERT_TRUE(job.opened);
        job.write(file.name());
        EXPECT_EQ(job.imager.link().lastCommand(), LinkCommand::WriteFlux);
    }
    // A link left on high density by an earlier job: the flux write itself refuses.
    ScriptedJob job;
    ASSERT_TRUE(job.opened);
    ASSERT_EQ(job.imager.link().setDiskDensity(true), LinkResult::Ok);
    EXPECT_EQ(job.write(file.name()), R::DensityMismatch);
    EXPECT_EQ(job.imager.link().lastResultText(), "Write Flux only supports DD disks and data");
    EXPECT_TRUE(job.board.writes().empty());

    DiskImager closed;
    EXPECT_EQ(closed.scpToDisk(file.name(), EraseFirst{false}, {}), R::CommunicationError);
}

TEST(ScpToDisk, CallbackBeforeTheSpeedAndBeforeEachTrack) {
    const TempFile file(ddImage(0, 2));
    struct Call {
        int cylinder;
        DiskSurface side;
        bool verifyError;
        CallbackOperation operation;
        bool operator==(const Call&) const = default;
    };
    using Op = CallbackOperation;
    // The first report comes before the speed is measured; the others come once per track, in
    // track order.
    const std::vector<Call> all = {{0, DiskSurface::Lower, false, Op::PreparingInterface},
                                   {0, DiskSurface::Lower, false, Op::WritingCylinder},
                                   {0, DiskSurface::Upper, false, Op::WritingCylinder},
                                   {1, DiskSurface::Lower, false, Op::WritingCylinder}};
    struct Case {
        size_t abortAt;  // the call answered Abort; past the end: none
        R result;
        std::string commands;
    };
    // Aborting at call 0 leaves only ^, so P had not been sent. Aborting at call 2 ends after
    // "=[": a track's report comes when its seek and side are done but before its erase, so that
    // track keeps its old contents.
    const Case cases[] = {
        {9, R::Success, "^PT=]wW=[wW=]wW"},
        {0, R::Aborted, "^"},
        {2, R::Aborted, "^PT=]wW=["},
    };
    for (const Case& c : cases) {
        ScriptedJob job;
        ASSERT_TRUE(job.opened);
        std::vector<Call> calls;
        const R result =
            job.write(file.name(), EraseFirst{false},
                      [&](int cylinder, DiskSurface side, bool verifyError, CallbackOperation op) {
                          calls.push_back({cylinder, side, verifyError, op});
                          return calls.size() - 1 == c.abortAt ? WriteResponse::Abort : WriteResponse::Continue;
                      });
        EXPECT_EQ(result, c.result) << c.abortAt;
        EXPECT_EQ(job.commands(), c.commands) << c.abortAt;
        // No call may follow the aborted one: abortAt 2 expects three calls, and 9 expects all
        // four.
        const size_t expectedCalls = std::min(all.size(), c.abortAt + 1);
        EXPECT_TRUE(calls == std::vector<Call>(all.begin(), all.begin() + long(expectedCalls))) << c.abortAt;
    }
}

// Files cut short, damaged or crafted: each gives its result before the first track is
// written (every block of the range is checked first), with no huge allocation or read past
// the end.
TEST(ScpToDisk, BadFilesEndTheJobWithTheirResult) {
    const Bytes good = ddImage(0, 2);
    const uint32_t block1 = scpLoad32(good.data() + 16 + 4);
    auto edited = [&](auto edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + long(length)); };
    struct Case {
        std::string name;
        Bytes image;
        R result;
        size_t writes;
    };
    const Case cases[] = {
        {"Good", good, R::Success, 3},
        {"Empty", {}, R::FileReadError, 0},
        {"HeaderCut", cut(15), R::FileReadError, 0},
        {"TableCut", cut(600), R::FileReadError, 0},
        {"SecondBlockCut", cut(block1 + 20), R::BadSCPFile, 0},
        {"Magic", edited([](Bytes& b) { b[0] = 's'; }), R::BadSCPFile, 0},
        {"SideZeroOnly", edited([](Bytes& b) { b[10] = 1; }), R::BadSCPFile, 0},
        {"SideOneOnly", edited([](Bytes& b) { b[10] = 2; }), R::BadSCPFile, 0},
        {"NotAFloppy", edited([](Bytes& b) { b[8] |= 0x40; }), R::BadSCPFile, 0},
        {"NoRevolutions", edited([](Bytes& b) { b[5] = 0; }), R::BadSCPFile, 0},
        {"FirstAfterLast", edited([](Bytes& b) { b[6] = 3, b[7] = 2; }), R::BadSCPFile, 0},
        {"AmigaHighDensityType", edited([](Bytes& b) { b[4] = 0x08; }), R::DensityMismatch, 0},
        {"OwnHighDensityFlags", edited([](Bytes& b) { b[8] = 0x8B; }), R::DensityMismatch, 0},
        // Flag 0x08 without 0x80 is "normalised flux" to other makers: still double density.
        {"NormalisedFlux", edited([](Bytes& b) { b[8] = 0x0B; }), R::Success, 3},
        {"TableEntryZero", edited([](Bytes& b) { put32(b, 16 + 4 * 2, 0); }), R::BadSCPFile, 0},
        {"BlockOfAnotherTrack", edited([&](Bytes& b) { put32(b, 16 + 4 * 2, block1); }), R::BadSCPFile, 0},
        {"TableEntryFarOut", edited([](Bytes& b) { put32(b, 16, 0xFFFFFFF0); }), R::BadSCPFile, 0},
        {"HugeFluxCount", edited([&](Bytes& b) { put32(b, block1 + 4 + 4, 0xFFFFFFFF); }), R::BadSCPFile, 0},
        {"HugeDataOffset", edited([&](Bytes& b) { put32(b, block1 + 4 + 8, 0x7FFFFFFF); }), R::BadSCPFile, 0},
        {"ManyRevolutions", edited([](Bytes& b) { b[5] = 255; }), R::BadSCPFile, 0},
        // A range past cylinder 81 ends at the seek, which the link refuses.
        {"PastCylinder81", rawImage(1, 163, 164, {{163, {ddValues(300, 1)}}, {164, {ddValues(300, 2)}}}),
         R::CommunicationError, 1},
        {"LastTrack255", edited([](Bytes& b) { b[6] = 200, b[7] = 255; }), R::CommunicationError, 0},
    };
    for (const Case& c : cases) {
        const TempFile file(c.image);
        ScriptedJob job;
        ASSERT_TRUE(job.opened) << c.name;
        EXPECT_EQ(job.write(file.name()), c.result) << c.name;
        EXPECT_EQ(job.board.writes().size(), c.writes) << c.name;
        EXPECT_EQ(file.bytes(), c.image) << c.name;
    }
    {
        // Only a regular file is an image.
        ScriptedJob job;
        ASSERT_TRUE(job.opened);
        EXPECT_EQ(job.write(L"/tmp"), R::FileOpenError);
    }
    // A file the user may only read is written from as usual.
    const TempFile readOnly(good);
    ASSERT_EQ(chmod(readOnly.path().c_str(), 0444), 0);
    ScriptedJob job;
    ASSERT_TRUE(job.opened);
    EXPECT_EQ(job.write(readOnly.name()), R::Success);
}

}  // namespace
}  // namespace Tarvelin
