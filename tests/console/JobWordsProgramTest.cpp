// Only the forms of the usage text run a job. A mistyped word, a word too many, a setting's value
// that is neither 0 nor 1, an option on a job it does not fit, a picture of a kind that is not
// drawn, or an image name without an ending is refused in one line on standard error naming it,
// exit 2, before the board is touched or a file made.
#include <gtest/gtest.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

TEST(JobWordsProgram, ALineThatIsNoFormOfTheUsageTextRunsNothing) {
    TempDir dir;
    const std::string mine = (dir / "mine.adf").string();
    const Bytes image = bytesOf(Fixtures / "dd-random.adf");
    writeBytes(mine, image);
    writeBytes(dir / "mine", image);
    struct Case {
        std::vector<std::string> line;  // after the port; "-" first: no port
        std::string said;               // the one line
    };
    const Case cases[] = {
        {{mine, "WRTIE", "VERIFY"}, "Unknown word \"WRTIE\": after the image's name comes READ, WRITE or WRITE VERIFY."},
        {{mine, "write", "verfy"}, "Unknown word \"verfy\": after WRITE comes VERIFY or nothing."},
        {{mine, "READ", "extra"}, "Unknown word \"extra\": nothing comes after READ."},
        {{mine, "READ", "VERIFY"}, "Unknown word \"VERIFY\": nothing comes after READ."},
        {{mine, "WRITE", "VERIFY", "now"}, "Unknown word \"now\": nothing comes after VERIFY."},
        {{"WRITE", mine}, "\"WRITE\" stands where the image's name goes: the forms are PORT FILE [READ] and PORT FILE "
                          "WRITE [VERIFY]."},
        {{"DIAGNOSTIC", "x"}, "Unknown word \"x\": nothing comes after DIAGNOSTIC."},
        {{"DIAGNOSTIC", "--quiet"}, "--quiet is for reading, writing, converting and looking at images."},
        {{"SETTINGS", "SET", "SLOW", "2"}, "A setting is switched with 0 (off) or 1 (on), not \"2\"."},
        {{"SETTINGS", "INDEX", "on"}, "A setting is switched with 0 (off) or 1 (on), not \"on\"."},
        {{"SETTINGS", "SET", "SLOW"}, "SETTINGS SET SLOW needs a value after it: 0 (off) or 1 (on)."},
        {{"SETTINGS", "SLOW"}, "SETTINGS SLOW needs a value after it: 0 (off) or 1 (on)."},
        {{"SETTINGS", "SET"}, "SETTINGS SET needs the name of a setting and a value, 0 or 1."},
        {{"SETTINGS", "SLOW", "1", "0"}, "Unknown word \"0\": nothing comes after the setting's value."},
        // Without an ending the kind of image is a guess; the same both ways.
        {{(dir / "mine").string(), "WRITE"}, "The image's name " + (dir / "mine").string() +
                                                 " has no ending: name it .adf, .adz, .scp or .ipf."},
        {{(dir / "new").string()}, "The image's name " + (dir / "new").string() + " has no ending: name it .adf, .adz or .scp."},
        {{(dir / "new.adf").string(), "--map", (dir / "map.jpg").string()},
         "--map draws a .png or .svg picture, not " + (dir / "map.jpg").string() + "."},
        {{"-", "--version", "extra"}, "--version takes no other words: extra."},
        {{"-", "--convert", (Fixtures / "dd-random.scp").string(), (dir / "new.adf").string(), "--map",
          (dir / "map.JPG").string()},
         "--map draws a .png or .svg picture, not " + (dir / "map.JPG").string() + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        const sim::EepromBytes eeprom = board.eeprom();
        const bool noPort = c.line[0] == "-";
        const std::vector<std::string> line(c.line.begin() + (noPort ? 1 : 0), c.line.end());
        ProgramOptions options;
        options.timeoutSeconds = RunLimitSeconds;
        const ProgramRun run = noPort ? runProgram(Program, line, options) : runOnBoard(board, line, options);
        EXPECT_EQ(run.exitCode, 2) << tailOf(run.output);
        EXPECT_EQ(run.errors, c.said + "\n");
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
        EXPECT_TRUE(board.eeprom() == eeprom);
        EXPECT_TRUE(bytesOf(mine) == image) << "the image was changed";
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mine", "mine.adf"}));
    }
}

// The forms themselves, in any case, still run their jobs.
TEST(JobWordsProgram, TheFormsOfTheUsageTextRunTheirJobs) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, {}, "dd-formatted.adf"));
    writeBytes(dir / "in.adf", bytesOf(Fixtures / "dd-random.adf"));
    const ProgramRun write = runOnBoard(board, {(dir / "in.adf").string(), "Write", "verify"});
    EXPECT_EQ(write.exitCode, 0) << tailOf(write.output) << write.errors;
    const ProgramRun read = runOnBoard(board, {(dir / "back.adf").string(), "read"});
    EXPECT_EQ(read.exitCode, 0) << tailOf(read.output) << read.errors;
    EXPECT_TRUE(bytesOf(dir / "back.adf") == bytesOf(Fixtures / "dd-random.adf"));
    const ProgramRun set = runOnBoard(board, {"settings", "set", "slow", "1"});
    EXPECT_EQ(set.exitCode, 0) << set.output << set.errors;
    EXPECT_EQ(board.eepromByte(8), 0x53);
    EXPECT_EQ(board.eepromByte(9), 0x77);
}

}  // namespace
}  // namespace Tarvelin
