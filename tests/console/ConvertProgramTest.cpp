// Morvane --convert as a user runs it: the bad-sector fixture's map in the console, in the
// picture and in the report; the round trip; the quiet output; what stops a conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/console/SectorMapChecks.h"
#include "tests/conversion/DegradedDisks.h"

namespace Tarvelin::testing {
namespace {

// Runs the built program with --convert as a child process and judges it by exit code, output and
// the files it leaves. A test takes fixtures or makes inputs in its own temporary directory,
// passes the paths through convert, then compares the written images byte for byte or reads the
// map, picture and report back. Exit code 0 stands for a whole conversion, 3 for a partial one, 1
// for a file that could not be opened, created or understood, and 2 for a refused pair of names.
ProgramRun convert(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--convert");
    ProgramOptions options;
    options.timeoutSeconds = RunLimitSeconds;
    return runProgram(Program, arguments, options);
}

// The same single bad sector is looked for in three independent outputs. A DD image has 160 tracks
// of 11 sectors, 1760 in all, so one bad sector leaves 1759 good ones in the map's count, in the
// green of the picture and in the report's totals.
TEST(ConvertProgram, TheBadSectorFixtureShowsOneBadSectorInTheMapThePictureAndTheReport) {
    TempDir dir;
    const ProgramRun run = convert({(Fixtures / "dd-badsector.scp").string(), (dir / "bad.adf").string(), "--map",
                                    (dir / "bad.png").string(), "--report", (dir / "bad.json").string()});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_NE(run.output.find("\nConvert SCP file to ADF mode\n\n"), std::string::npos);
    EXPECT_NE(run.output.find("Flux image: 160 tracks, 1 revolution each, 25 ns ticks; DD as the flux shows.\n"),
              std::string::npos);
    // The map comes before the final line, which stays the job's last.
    const size_t map = run.output.find("Sector map:");
    const size_t final = run.output.find(finalLine("File created with partial success."));
    ASSERT_NE(map, std::string::npos);
    ASSERT_NE(final, std::string::npos);
    EXPECT_LT(map, final);
    // The substring runs to the end of the output, so this also proves that nothing is printed
    // after the final line and its blank lines.
    EXPECT_EQ(run.output.substr(final), finalLine("File created with partial success.") + "\r\n\r\n");

    const std::string mapText = run.output.substr(map, final - map);
    EXPECT_EQ(countOf(mapText.substr(mapText.find("\nCylinder")), 'X'), 1u);  // the legend has one of its own
    // The two adjacent literals join before the + applies: five dots, the X and 74 dots make 80
    // columns, one per cylinder. The X stands at cylinder 5 on the lower side, which is track 5 *
    // 2 + 0 = 10, the track examined in the report below.
    EXPECT_EQ(mapRow(mapText, "Lower side", 5), "....." "X" + std::string(74, '.'));
    EXPECT_EQ(mapRow(mapText, "Upper side", 5), std::string(80, '.'));
    EXPECT_NE(mapText.find("Sectors: 1759 good, 1 bad checksum, 0 missing\n"), std::string::npos);

    uint32_t width = 0, height = 0;
    const auto pixels = pixelCounts(bytesOf(dir / "bad.png"), width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(width, 80u * 9);
    // The count is asked first because at() throws for a colour that is absent; a picture without
    // it then compares as 0 and fails as an ordinary expectation.
    EXPECT_EQ(pixels.count(BadColour) ? pixels.at(BadColour) : 0, badColourPixels(1));
    EXPECT_EQ(pixels.count(GoodColour) ? pixels.at(GoodColour) : 0, 1759 * SquarePixels + SwatchPixels);

    const nlohmann::json report = reportOf(dir / "bad.json");
    // Stops here if the report could not be read as an object, since at() on anything else would
    // throw.
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report.at("job"), "convert");
    EXPECT_EQ(report.at("result"), "partial success");
    EXPECT_EQ(numberIn(report, "exitCode"), 3);
    EXPECT_EQ(numberIn(report.at("totals"), "good"), 1759);
    EXPECT_EQ(numberIn(report.at("totals"), "bad"), 1);
    const nlohmann::json& track10 = report.at("tracks").at(10);
    // One character per sector, 11 in all. The B at index 5 is the X of the map's row 5, and the
    // dash in the string below stands at the same index.
    EXPECT_EQ(track10.at("sectors"), "GGGGGBGGGGG");
    EXPECT_EQ(track10.at("obtained"), "CCCCC-CCCCC");
    EXPECT_EQ(track10.at("badSectors").size(), 1u);
    EXPECT_EQ(numberIn(track10, "bad"), 1);
}

TEST(ConvertProgram, CylindersOfTheImageWithoutSectorsAreLeftOutInOneLine) {
    TempDir dir;
    const Bytes adf = bytesOf(Fixtures / "dd-random.adf");
    // The 8 adds tracks beyond the 160 of the ADF: 168 tracks are 84 cylinders, so cylinders 80 to
    // 83 exist in the flux but hold no sectors.
    const Bytes image = degradedScp(adf, false, {.randomCut = true}, 8);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the program opens it.
    std::ofstream(dir / "long.scp", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    const ProgramRun run = convert({(dir / "long.scp").string(), (dir / "disk.adf").string()});
    // Leaving out empty cylinders costs nothing: the result is still a full success, not the
    // partial one of exit code 3.
    EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
    EXPECT_NE(run.output.find("Flux image: 168 tracks, 1 revolution each, 25 ns ticks; DD as the flux shows.\n"
                              "Cylinders 80 to 83 of the image left out: an ADF holds 80 cylinders, or 82 when "
                              "cylinder 80 or 81 has sectors.\n"),
              std::string::npos)
        << run.output.substr(0, 400);
    EXPECT_TRUE(bytesOf(dir / "disk.adf") == adf);
}

TEST(ConvertProgram, AnAdfGoesToFluxAndBackUnchanged) {
    TempDir dir;
    const ProgramRun there = convert({(Fixtures / "hd-random.adf").string(), (dir / "disk.scp").string()});
    EXPECT_EQ(there.exitCode, 0) << tailOf(there.output);
    EXPECT_NE(there.output.find("Flux image: 160 tracks of HD flux"), std::string::npos);
    // The flux file written by the first run is the input of the second, so the comparison at the
    // end covers both directions at once.
    const ProgramRun back = convert({(dir / "disk.scp").string(), (dir / "disk.adf").string()});
    EXPECT_EQ(back.exitCode, 0) << tailOf(back.output);
    EXPECT_NE(back.output.find("3 revolutions each, 25 ns ticks; HD as the flux shows."), std::string::npos);
    EXPECT_TRUE(bytesOf(dir / "disk.adf") == bytesOf(Fixtures / "hd-random.adf"));
}

TEST(ConvertProgram, QuietPrintsOnlyTheMapAndTheFinalLine) {
    TempDir dir;
    const ProgramRun run = convert({(Fixtures / "dd-random.scp").string(), (dir / "d.adf").string(), "--quiet"});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can match only at the start, so this is a starts-with test: not even a
    // banner may come before the map.
    EXPECT_EQ(run.output.rfind("\nSector map: ", 0), 0u) << run.output.substr(0, 200);
    EXPECT_EQ(run.output.find("Morvane V"), std::string::npos);
    EXPECT_EQ(run.output.find("Flux image"), std::string::npos);
    // The counts and the final line are searched for as one string, which proves that no other
    // line stands between them.
    EXPECT_NE(run.output.find("Sectors: 1760 good, 0 bad checksum, 0 missing\n" + finalLine("File created successfully.")),
              std::string::npos);
}

TEST(ConvertProgram, WhatStopsAConversionLeavesTheFilesAsTheyWere) {
    TempDir dir;
    const Bytes old = oldImage();
    writeBytes(dir / "old.adf", old);
    writeBytes(dir / "junk.scp", oldImage(5000));
    // 84 * 2 * 5632 is 946,176 bytes: 84 DD cylinders, but just as well 84 single tracks of 11,264
    // bytes, the HD track size.
    writeBytes(dir / "dd84.adf", oldImage(84 * 2 * 5632));  // not to be guessed as 84 HD tracks
    writeBytes(dir / "old.scp", old);
    // Writing to alias.adf would write through the link into junk.scp, the input of the same
    // conversion, though the two paths differ as text.
    ASSERT_EQ(symlink((dir / "junk.scp").c_str(), (dir / "alias.adf").c_str()), 0);
    std::filesystem::create_directory(dir / "folder.scp");
    // The lines go to standard error: the final line, then the file and the system's reason.
    struct Case {
        std::vector<std::string> arguments;
        // Compared with the whole of standard error, so an additional line fails the case too.
        std::string errors;
        int exitCode;
    };
    const Case cases[] = {
        {{(dir / "none.scp").string(), (dir / "old.adf").string()},
         "Error opening file.\n" + (dir / "none.scp").string() + ": No such file or directory\n", 1},
        {{(dir / "folder.scp").string(), (dir / "old.adf").string()},
         "Error opening file.\n" + (dir / "folder.scp").string() + ": Is a directory\n", 1},
        {{(Fixtures / "dd-random.scp").string(), (dir / "none" / "new.adf").string()},
         "Error creating file.\n" + (dir / "none" / "new.adf").string() + ": No such file or directory\n", 1},
        // Between ADF and ADZ the same lines.
        {{(dir / "none.adz").string(), (dir / "old.adf").string()},
         "Error opening file.\n" + (dir / "none.adz").string() + ": No such file or directory\n", 1},
        {{(dir / "old.adf").string(), (dir / "none" / "new.adz").string()},
         "Error creating file.\n" + (dir / "none" / "new.adz").string() + ": No such file or directory\n", 1},
        {{(dir / "junk.scp").string(), (dir / "old.adf").string()}, "Bad, invalid or unsupported SCP file\n", 1},
        {{(dir / "dd84.adf").string(), (dir / "old.scp").string()},
         "The file's size is not that of an ADF image of 80 or 82 cylinders, DD or HD.\n", 1},
        // A link is the file it leads to: refused before anything is read.
        {{(dir / "junk.scp").string(), (dir / "alias.adf").string()},
         "The output image " + (dir / "alias.adf").string() + " is the same file as the input image " +
             (dir / "junk.scp").string() + ": give each a name of its own.\n",
         2},
    };
    // The cases share one directory, and the files are compared after each run, so damage is
    // reported under the case that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        const ProgramRun run = convert(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_TRUE(bytesOf(dir / "old.adf") == old);
        EXPECT_TRUE(bytesOf(dir / "junk.scp") == oldImage(5000));
        EXPECT_TRUE(bytesOf(dir / "old.scp") == old);
    }
    // Nothing may have been added either: a partly written output or a leftover working file would
    // show up as another name.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"alias.adf", "dd84.adf", "folder.scp", "junk.scp", "old.adf", "old.scp"}));
}

}  // namespace
}  // namespace Tarvelin::testing
