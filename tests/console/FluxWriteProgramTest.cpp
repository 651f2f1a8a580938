// Morvane writing flux images shaped like real Amiga disks (tracks written from anywhere, IPF
// tracks longer than a revolution and spliced inside) to the virtual board at 290 and 310 rpm,
// then reading the disk back: it gives the source ADF exactly. WRITE VERIFY on a board that
// damages one track, and on an image with a track that holds no AmigaDOS sectors. Damaged
// images end with their text and exit 1, the disk as it was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "imaging/CapsLibrary.h"
#include "imaging/ScpLayout.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/support/TurnedImages.h"

namespace Tarvelin {
namespace {

using namespace testing;

const std::string SourceAdf = (Fixtures / "dd-random.adf").string();

std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

sim::BoardConfig& atSpeed(sim::BoardConfig& config, double rpm) {
    config.drive.rpm = rpm;
    config.drive.rpmJitter = 0.2;
    return config;
}

// The disk in the drive, as the virtual board saves it.
Bytes savedDisk(const sim::VirtualBoard& board, const TempDir& dir) {
    const std::string path = (dir / "disk-now.scp").string();
    EXPECT_TRUE(board.saveScp(path));
    return bytesOf(path);
}

TEST(FluxWriteProgram, TurnedScpAndSplicedIpfReadBackAsTheirAdfAtTheEdgesOfTheSpeedRange) {
    TempDir dir;
    std::mt19937 random(9001);
    std::vector<uint64_t> shifts(sim::TrackCount);
    for (uint64_t& s : shifts) s = random() % 12500;
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 159, [&](int t) { return shifts[size_t(t)]; }, (dir / "rot.scp").string()));
    fakecaps::FakeCapsSession fake;
    const Bytes adf = bytesOf(SourceAdf);
    ASSERT_TRUE(ipfImage(adf, 159, 102542, 40001, 0.5).writeTo((dir / "long.ipf").string()));
    ASSERT_TRUE(ipfImage(adf, 159, 100150, 0, 2.0 / 3).writeTo((dir / "index.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    options.workingDirectory = dir.path().string();

    struct Case {
        const char* image;
        double rpm;
    };
    for (const Case& c : {Case{"rot.scp", 290}, Case{"rot.scp", 310}, Case{"long.ipf", 310}, Case{"index.ipf", 290}}) {
        SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(int(c.rpm)));
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { atSpeed(config, c.rpm); }, "dd-formatted.adf"));
        const ProgramRun written = runOnBoard(board, {c.image, "WRITE"}, options);
        EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
        EXPECT_GE(board.shortestFluxGroupUnits(), 208u);
        const ProgramRun read = runOnBoard(board, {"back.adf"}, options);
        EXPECT_EQ(read.exitCode, 0) << tailOf(read.output);
        EXPECT_TRUE(bytesOf(dir / "back.adf") == adf) << "the disk does not read back as the source ADF";
    }
}

TEST(FluxWriteProgram, VerifyRetriesATrackTheBoardDamagesAndEndsWithTheVerifyErrorText) {
    TempDir dir;
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 3, [](int t) { return 3000 * uint64_t(t); }, (dir / "x.scp").string()));
    sim::VirtualBoard board;
    // Every read of cylinder 1's lower side comes back with a bit of sector 3 flipped.
    ASSERT_TRUE(startBoard(
        board, [](sim::BoardConfig& config) { config.drive.sectors.push_back(unreadableSectorOn(1, 0)); },
        "dd-formatted.adf"));
    ProgramOptions options;
    options.input = "s";
    const ProgramRun run = runOnBoard(board, {(dir / "x.scp").string(), "WRITE", "VERIFY"}, options);
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_EQ(count(run.output, "Disk write verify error on track 1, Lower side."), 1u) << tailOf(run.output);
    EXPECT_EQ(count(run.output, "verify error"), 1u);
    // The first write and four rewrites, each reported, before the question.
    EXPECT_GE(count(run.output, "Writing Track 1, Lower side"), 5u);
    EXPECT_NE(run.output.find(padded("\nFile written to disk but there were errors during verification", 22)),
              std::string::npos)
        << tailOf(run.output);
    EXPECT_EQ(run.output.find("Not verified"), std::string::npos);
}

TEST(FluxWriteProgram, VerifyNamesTheTracksWithoutAmigaDosSectorsAsNotVerified) {
    TempDir dir;
    const std::string image = (dir / "mixed.scp").string();
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 3, [](int) { return 700; }, image));
    // Track 2 of the image holds double-density flux without a sync: another format.
    sim::VirtualBoard source;
    ASSERT_TRUE(source.loadScp(image));
    std::mt19937 random(5);
    std::vector<uint32_t> other;
    for (uint64_t at = 0; at < 195'000'000; at += other.back()) other.push_back(4000 + 2000 * (random() % 3));
    source.setTrack(1, 0, other);
    ASSERT_TRUE(source.saveScp(image));

    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, {}, nullptr));
    board.loadBlank(false);
    const ProgramRun run = runOnBoard(board, {image, "WRITE", "VERIFY"});
    EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
    EXPECT_NE(run.output.find(padded("\nFile written to disk", 63) +
                              "\nNot verified, the image holds no AmigaDOS sectors there: 1 tracks (2)"),
              std::string::npos)
        << tailOf(run.output);
    EXPECT_EQ(run.output.find("verify error"), std::string::npos);
}

// Each image is refused before the first erase: the disk stays as it was, byte for byte.
TEST(FluxWriteProgram, DamagedImagesLeaveTheDiskAsItWasAndExit1) {
    TempDir dir;
    const std::string goodPath = (dir / "good.scp").string();
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 5, [](int t) { return 1000 * uint64_t(t); }, goodPath));
    const Bytes good = bytesOf(goodPath);
    auto tableEntry = [&](int t) { return scpLoad32(good.data() + ScpHeaderBytes + 4 * size_t(t)); };
    auto edited = [&](auto edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    // An error line, on standard error.
    const std::string badScp = "Bad, invalid or unsupported SCP file\n";
    struct Case {
        std::string name;
        Bytes image;
        std::string text;
    };
    const Case cases[] = {
        {"CutInTheLastBlock", Bytes(good.begin(), good.end() - 1000), badScp},
        {"LaterTrackMissing", edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 4, 0); }), badScp},
        {"BlockInTheTable", edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 5, 40); }), badScp},
        {"BlockPastTheEnd",
         edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 3, uint32_t(b.size() + 8)); }), badScp},
        {"LaterTrackNamesAnother",
         edited([&](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 5, tableEntry(4)); }), badScp},
        {"FluxPastTheEnd", edited([&](Bytes& b) { scpStore32(b.data() + tableEntry(5) + 8, 0x00FFFFFF); }), badScp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, {}, "dd-formatted.adf"));
        const Bytes before = savedDisk(board, dir);
        writeBytes(dir / "bad.scp", c.image);
        const ProgramRun run = runOnBoard(board, {(dir / "bad.scp").string(), "WRITE"});
        EXPECT_EQ(run.exitCode, 1) << tailOf(run.output);
        EXPECT_EQ(run.errors, c.text);
        EXPECT_TRUE(savedDisk(board, dir) == before) << "the disk was changed";
        EXPECT_TRUE(bytesOf(dir / "bad.scp") == c.image);
    }

    // An IPF whose later track the library cannot give, and one on firmware that erases flux
    // but cannot write it.
    fakecaps::FakeCapsSession fake;
    const Bytes adf = bytesOf(SourceAdf);
    fakecaps::Image lockFails = ipfImage(adf, 5, 100150, 0, 2.0 / 3);
    lockFails.failures.push_back({"CAPSLockTrack", 10, 2, 1, {}});
    ASSERT_TRUE(lockFails.writeTo((dir / "lock.ipf").string()));
    ASSERT_TRUE(ipfImage(adf, 5, 100150, 0, 2.0 / 3).writeTo((dir / "good.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    struct IpfCase {
        std::string name;
        const char* image;
        int build;
        std::string text;
    };
    for (const IpfCase& c : {IpfCase{"LockTrackFails", "lock.ipf", 21, "Error opening file.\n"},
                             IpfCase{"Firmware1920", "good.ipf", 20, "Error communicating with the Morvane interface.\n"}}) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { config.firmware.build = c.build; },
                               "dd-formatted.adf"));
        const Bytes before = savedDisk(board, dir);
        const ProgramRun run = runOnBoard(board, {(dir / c.image).string(), "WRITE"}, options);
        EXPECT_EQ(run.exitCode, 1) << tailOf(run.output);
        EXPECT_EQ(run.errors.rfind(c.text, 0), 0u) << run.errors;
        EXPECT_TRUE(savedDisk(board, dir) == before) << "the disk was changed";
    }
}

}  // namespace
}  // namespace Tarvelin
