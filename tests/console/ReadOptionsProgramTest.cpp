// Reads and writes run by script through the options, against the virtual board: no key is
// pressed (input is /dev/null, which would answer Abort), the sector map shows what the read
// got, the report and the picture say the same, and --quiet leaves only the map and the result.
#include <gtest/gtest.h>

#include "base/Sha256.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using namespace testing;

// Takes the position as cylinder, head, sector. Of the faults below, the flaky one alone passes
// its own reads.
sim::SectorFault fault(int cylinder, int head, int sector, sim::SectorFault::Kind kind, int reads = 1) {
    return {cylinder, head, sector, kind, reads};
}

// The console map from a read's output: from its first line to the line before the final one.
std::string mapIn(const std::string& output) {
    // The cut runs 60 characters from the newline before "Sectors:", enough for the longest totals
    // expected here, 58 characters and that newline. After shorter totals it can include some of
    // what follows, so callers search in it rather than compare it whole. Without a map the result
    // is empty.
    const size_t at = output.find("Sector map:");
    return at == std::string::npos ? std::string() : output.substr(at, output.find("\nSectors:", at) + 60 - at);
}

TEST(ReadOptionsProgram, TheFluxFallbackRecoversASectorTheBoardsOwnReadNeverGetsRight) {
    // Sector 4 of cylinder 12's upper side is bad in every track read and clean in the flux.
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "--flux-fallback" : "without");
        sim::BoardConfig config;
        config.drive.sectors.push_back(fault(12, 1, 4, sim::SectorFault::Kind::FluxOnly));
        sim::VirtualBoard board(config);
        ASSERT_TRUE(board.loadAdf((Fixtures / "dd-random.adf").string()));
        ASSERT_TRUE(board.start());
        TempDir dir;
        std::vector<std::string> args{(dir / "disk.adf").string(), "--retries", "2", "--on-error", "ignore",
                                      "--report", (dir / "r.json").string()};
        if (fallback) args.push_back("--flux-fallback");
        const ProgramRun run = runOnBoard(board, args);
        EXPECT_EQ(run.exitCode, fallback ? 0 : 3) << tailOf(run.output);
        const std::string map = mapIn(run.output);
        EXPECT_EQ(mapRow(map, "Upper side", 4), std::string(12, '.') + (fallback ? "F" : "X") + std::string(67, '.'));
        EXPECT_EQ(map.find("F good from flux") != std::string::npos, fallback);
        const nlohmann::json report = reportOf(dir / "r.json");
        const nlohmann::json& track = report.at("tracks").at(25);
        EXPECT_EQ(track.at("sectors"), fallback ? "GGGGGGGGGGG" : "GGGGBGGGGGG");
        EXPECT_EQ(track.at("obtained"), fallback ? "RRRRFRRRRRR" : "RRRR-RRRRRR");
        EXPECT_EQ(bytesOf(dir / "disk.adf") == bytesOf(Fixtures / "dd-random.adf"), fallback);
    }
}

TEST(ReadOptionsProgram, AnScpReadGivesTheMapAndReportOfItsFlux) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.loadScp((Fixtures / "dd-badsector.scp").string()));
    ASSERT_TRUE(board.start());
    TempDir dir;
    const ProgramRun run = runOnBoard(board, {(dir / "disk.scp").string(), "--report", (dir / "r.json").string()});
    // The one sector that does not decode makes the read partial, as it would an ADF read.
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    const std::string map = mapIn(run.output);
    EXPECT_EQ(mapRow(map, "Lower side", 5), "....." "X" + std::string(74, '.'));
    const nlohmann::json report = reportOf(dir / "r.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report.at("result"), "partial success");
    EXPECT_EQ(numberIn(report.at("totals"), "bad"), 1);
    EXPECT_EQ(report.at("tracks").at(10).at("sectors"), "GGGGGBGGGGG");
}

TEST(ReadOptionsProgram, TheBadSectorFixtureReadsByScriptWithItsMapPictureAndReport) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.loadScp((Fixtures / "dd-badsector.scp").string()));
    ASSERT_TRUE(board.start());
    TempDir dir;
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string(), "--retries", "3", "--on-error", "ignore",
                                              "--map", (dir / "map.png").string(), "--report", (dir / "r.json").string()});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_NE(run.output.find(finalLine("File created with partial success.") + "\r\n\r\n"), std::string::npos);
    // The question came after three retries and was answered Ignore.
    EXPECT_NE(run.output.find("Track 5, Lower side (retry: 3)"), std::string::npos);
    EXPECT_EQ(run.output.find("Track 5, Lower side (retry: 4)"), std::string::npos);

    const std::string map = mapIn(run.output);
    EXPECT_EQ(countOf(map.substr(map.find("\nCylinder")), 'X'), 1u);
    EXPECT_EQ(mapRow(map, "Lower side", 5), "....." "X" + std::string(74, '.'));
    EXPECT_NE(map.find("Sectors: 1759 good, 1 bad checksum, 0 missing\n"), std::string::npos);

    uint32_t width = 0, height = 0;
    const auto pixels = pixelCounts(bytesOf(dir / "map.png"), width, height);
    EXPECT_EQ(pixels.count(BadColour) ? pixels.at(BadColour) : 0, badColourPixels(1));

    const nlohmann::json report = reportOf(dir / "r.json");
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report.at("job"), "read");
    EXPECT_EQ(report.at("result"), "partial success");
    EXPECT_EQ(numberIn(report, "exitCode"), 3);
    EXPECT_EQ(numberIn(report.at("totals"), "bad"), 1);
    const nlohmann::json& tracks = report.at("tracks");
    ASSERT_EQ(tracks.size(), 160u);
    for (const nlohmann::json& track : tracks) {
        const bool bad = numberIn(track, "track") == 10;
        EXPECT_EQ(numberIn(track, "retries"), bad ? 4 : 0);  // four reads, the question, one more
        EXPECT_EQ(track.at("sectors"), bad ? "GGGGGBGGGGG" : "GGGGGGGGGGG");
    }
}

// The report's digest is of the image on disk, so a merge can tell this image from any other.
TEST(ReadOptionsProgram, TheReportNamesTheDigestOfTheImageItDescribes) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    TempDir dir;
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string(), "--report", (dir / "r.json").string()});
    ASSERT_EQ(run.exitCode, 0) << tailOf(run.output);
    const Bytes image = bytesOf(dir / "disk.adf");
    EXPECT_EQ(reportOf(dir / "r.json").at("imageSha256"), sha256Hex(image.data(), image.size()));
}

// An extra output in a folder that does not exist is found before the board is touched, not
// after a whole read; the line after says which file and why.
TEST(ReadOptionsProgram, AnOutputThatCannotBeWrittenIsFoundBeforeTheBoard) {
    TempDir dir;
    const std::string nowhere = (dir / "none" / "x").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string output, errors;
    };
    const Case cases[] = {
        {{(dir / "disk.adf").string(), "--report", nowhere + ".json"}, "",
         "The report cannot be written: " + nowhere + ".json\n" + nowhere + ".json: No such file or directory\n"},
        {{(dir / "disk.adf").string(), "--map", nowhere + ".png"}, "",
         "The sector map picture cannot be written: " + nowhere + ".png\n" + nowhere +
             ".png: No such file or directory\n"},
        {{nowhere + ".adf"}, "", "Error creating file.\n" + nowhere + ".adf: No such file or directory\n"},
        {{(dir / "disk.adf").string(), "--report", dir.path().string()}, "",
         "The report cannot be written: " + dir.path().string() + "\n" + dir.path().string() + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        const ProgramRun run = runOnBoard(board, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_NE(run.output.find(c.output + "\r\n\r\n"), std::string::npos) << tailOf(run.output);
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
    // A conversion checks them before it reads its input too.
    const ProgramRun convert = runProgram(
        Program, {"--convert", (Fixtures / "dd-random.scp").string(), (dir / "out.adf").string(), "--report", nowhere});
    EXPECT_EQ(convert.exitCode, 1);
    EXPECT_NE(convert.errors.find("The report cannot be written: " + nowhere), std::string::npos) << convert.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.adf"));
}

// The limits of --retries from both sides: 0 asks after the first read, 100000 is taken, one
// more is refused before the board is touched.
TEST(ReadOptionsProgram, RetriesFromZeroToOneHundredThousand) {
    TempDir dir;
    {
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.drive.sectors = {fault(2, 1, 6, sim::SectorFault::Kind::Bad)}; }));
        const ProgramRun run = runOnBoard(board, {(dir / "zero.adf").string(), "--retries", "0", "--on-error", "ignore"});
        EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
        EXPECT_NE(run.output.find("Track 2, Upper side (retry: 0)"), std::string::npos);
        EXPECT_EQ(run.output.find("Track 2, Upper side (retry: 1)"), std::string::npos) << "asked too late";
        // Into a pipe the answered question is a line of its own too.
        EXPECT_NE(run.output.find("\nDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?\n"
                                  "Reading DD Track 3, Lower side (retry: 0)"),
                  std::string::npos)
            << run.output.substr(run.output.find("Track 2, Upper"), 400);
    }
    {
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        const ProgramRun run = runOnBoard(board, {(dir / "most.adf").string(), "--retries", "100000"});
        EXPECT_EQ(run.exitCode, 0) << tailOf(run.output) << run.errors;
    }
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    const ProgramRun run = runOnBoard(board, {(dir / "over.adf").string(), "--retries", "100001"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "--retries takes a number of retries from 0 to 100000.\n");
    EXPECT_TRUE(board.bytesFromPc().empty());
}

// Into a pipe, the progress line that overwrites itself on a terminal comes as a line of its
// own: a log shows each track attempt once, with no carriage returns between them.
TEST(ReadOptionsProgram, IntoAPipeEachProgressLineIsALineOfItsOwn) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    TempDir dir;
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("\rReading"), std::string::npos);
    EXPECT_NE(run.output.find("\nReading DD Track 0, Lower side (retry: 0) - Got 0/11 sectors (0 bad found)\n"
                              "Reading DD Track 0, Upper side (retry: 0) - Got 0/11 sectors (0 bad found)\n"),
              std::string::npos)
        << run.output.substr(0, 600);
    EXPECT_NE(run.output.find("Reading DD Track 79, Upper side (retry: 0) - Got 0/11 sectors (0 bad found)\n"),
              std::string::npos);
}

TEST(ReadOptionsProgram, EachAnswerDoesWhatTheKeyWould) {
    struct Case {
        const char* what;
        sim::SectorFault fault;
        const char* answer;
        int exitCode;
        const char* result;
        const char* totals;
    };
    // Abort on cylinder 2, lower side, leaves four whole tracks, 4 * 11 = 44 good sectors. The
    // other 1716 of 1760 count as not read, including the ten readable ones on the track where it
    // stopped.
    const Case cases[] = {
        {"abort stops on the track", fault(2, 0, 4, sim::SectorFault::Kind::Bad), "abort", 1, "File aborted.",
         "Sectors: 44 good, 0 bad checksum, 0 missing, 1716 not read"},
        {"retry reads again until a flaky sector reads", fault(2, 0, 4, sim::SectorFault::Kind::Flaky, 5), "retry", 0,
         "File created successfully.", "Sectors: 1760 good, 0 bad checksum, 0 missing"},
        {"ignore twice zero-fills a sector never found", fault(2, 1, 4, sim::SectorFault::Kind::Missing), "ignore", 3,
         "File created with partial success.", "Sectors: 1759 good, 0 bad checksum, 1 missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { config.drive.sectors = {c.fault}; }));
        TempDir dir;
        // A single retry brings the question up early, and the scripted answer holds for every
        // question of the run, as the second Ignore for the missing sector needs.
        const ProgramRun run =
            runOnBoard(board, {(dir / "disk.adf").string(), "--retries", "1", "--on-error", c.answer});
        EXPECT_EQ(run.exitCode, c.exitCode) << tailOf(run.output);
        EXPECT_NE(run.output.find(finalLine(c.result)), std::string::npos) << tailOf(run.output);
        EXPECT_NE(mapIn(run.output).find(c.totals), std::string::npos) << mapIn(run.output);
    }
    // The zero-filled sector shows as missing where it is.
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& config) {
        config.drive.sectors = {fault(2, 1, 4, sim::SectorFault::Kind::Missing)};
    }));
    TempDir dir;
    // With no retries the question follows the first read.
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string(), "--retries", "0", "--on-error", "ignore"});
    // Cylinder 2 is the third column, and a missing sector is drawn as a dash where a bad one gets
    // an X.
    EXPECT_EQ(mapRow(run.output, "Upper side", 4), "..-" + std::string(77, '.'));
}

TEST(ReadOptionsProgram, QuietLeavesTheMapAndTheFinalLine) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.loadScp((Fixtures / "dd-badsector.scp").string()));
    ASSERT_TRUE(board.start());
    TempDir dir;
    const ProgramRun run =
        runOnBoard(board, {"--quiet", (dir / "disk.adf").string(), "--retries", "2", "--on-error", "ignore"});
    EXPECT_EQ(run.exitCode, 3);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // nothing is printed before the map.
    EXPECT_EQ(run.output.rfind("\n\nSector map: ", 0), 0u) << run.output.substr(0, 300);
    const std::string end = "Sectors: 1759 good, 1 bad checksum, 0 missing\n" +
                            finalLine("File created with partial success.") + "\r\n\r\n";
    // Keeps the subtraction below from wrapping, which would make substr throw on output shorter
    // than the expected end.
    ASSERT_GE(run.output.size(), end.size());
    EXPECT_EQ(run.output.substr(run.output.size() - end.size()), end);
    EXPECT_EQ(run.output.find("Reading"), std::string::npos);
}

TEST(ReadOptionsProgram, VerifyQuestionsOfAWriteAreAnsweredByScript) {
    // A sector that always reads bad never verifies.
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* result;
        size_t questions;  // each after a series of five attempts
    };
    // Six retries are more than one series of five attempts covers, so the first question leads to
    // another series and only the second is answered Ignore. The first two cases settle it at the
    // first question.
    const Case cases[] = {
        {{"--on-error", "ignore"}, 3, "File written to disk but there were errors during verification", 1},
        {{"--on-error", "abort"}, 1, "Writing aborted", 1},
        {{"--retries", "6", "--on-error", "ignore"}, 3, "File written to disk but there were errors during verification", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& config) {
            config.drive.sectors = {fault(0, 0, 4, sim::SectorFault::Kind::Bad)};
        }));
        TempDir dir;
        // One track, 11 * 512 = 5632 bytes, is enough, as the faulty sector lies on track 0, and
        // it keeps the write short.
        writeBytes(dir / "one.adf", firstTracksOf("dd-random.adf", 1));
        std::vector<std::string> arguments{(dir / "one.adf").string(), "WRITE", "VERIFY"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runOnBoard(board, arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << tailOf(run.output);
        EXPECT_NE(run.output.find("\n" + std::string(c.result)), std::string::npos) << tailOf(run.output);
        size_t questions = 0;
        // Each search resumes one character past the last hit, so every question is counted once,
        // and npos ends the loop.
        for (size_t at = 0; (at = run.output.find("\nDisk write verify error on track 0, Lower side", at)) != std::string::npos;
             ++at)
            ++questions;
        EXPECT_EQ(questions, c.questions);
    }
}

}  // namespace
}  // namespace Tarvelin
