// Writing IPF images from the console, through the fake CAPS library: a whole image with the
// program itself (written, then read back as the ADF its tracks were made from), and the
// lines of the write command for each way it ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleWriteCallback.h"
#include "sim/VirtualBoard.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/flux/FluxWriteScriptedBoard.h"

namespace Tarvelin {
namespace {

using testing::TempDir;

const std::string IpfBanner = "\nWrite disk from IPF mode\n\n";
std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }
std::string progress(int cylinder, const char* side) {
    return "\rWriting Track " + std::to_string(cylinder) + ", " + side + " side     ";
}
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The fixture's sectors as the AmigaDOS tracks of an image, spliced in the gap before sector 0.
fakecaps::Image fixtureImage(uint32_t highestCylinder) {
    fakecaps::Image image;
    image.highestCylinder = highestCylinder;
    image.adfPath = (testing::Fixtures / "dd-random.adf").string();
    image.adfOverlap = 1000;
    return image;
}

TEST(IpfProgram, WrittenImageReadsBackAsTheAdfOfItsTracks) {
    TempDir dir;
    ASSERT_TRUE(fixtureImage(79).writeTo((dir / "game.ipf").string()));
    sim::VirtualBoard board;
    board.loadBlank(false);
    ASSERT_TRUE(board.start());

    testing::ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    options.workingDirectory = dir.path().string();
    const testing::ProgramRun write = testing::runOnBoard(board, {"game.ipf", "WRITE"}, options);
    EXPECT_EQ(write.exitCode, 0) << testing::tailOf(write.output);
    // Into a pipe, the progress line that overwrites itself on a terminal is a line per track.
    const auto line = [](int cylinder, const char* side) {
        return "Writing Track " + std::to_string(cylinder) + ", " + side + " side\n";
    };
    const size_t banner = write.output.find(IpfBanner + line(0, "Lower") + line(0, "Upper"));
    EXPECT_NE(banner, std::string::npos) << testing::tailOf(write.output);
    EXPECT_EQ(write.output.find("WARNING"), std::string::npos);
    const std::string tail = line(79, "Upper") + padded("\nFile written to disk", 63) + "\r\n\r\n";
    ASSERT_GE(write.output.size(), tail.size());
    EXPECT_EQ(write.output.substr(write.output.size() - tail.size()), tail);

    const testing::ProgramRun read = testing::runOnBoard(board, {"back.adf"}, options);
    EXPECT_EQ(read.exitCode, 0) << testing::tailOf(read.output);
    EXPECT_EQ(testing::bytesOf(dir / "back.adf"), testing::bytesOf(testing::Fixtures / "dd-random.adf"));
}

class RecordingConsole : public ConsoleIO {
public:
    void print(const std::string& text) override { output += text; }
    int readKey() override { return ConsoleKey::EndOfInput; }
    bool stopRequested() override { return stopAfterLines > 0 && lines() >= stopAfterLines; }
    int lines() const {
        int n = 0;
        for (size_t at = 0; (at = output.find("Writing Track", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    std::string output;
    int stopAfterLines = 0;  // Ctrl-C once this many progress lines were printed
};

struct EndingCase {
    std::string name;
    std::function<void(fakecaps::Image&, sim::BoardConfig&)> prepare;
    bool libraryMissing;
    int stopAfterLines;
    std::string lines;   // after the banner, before the final text
    std::string final;   // the final text, padded; a board failure adds the link's reason
    ExitCode code;
    friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class IpfConsoleEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(IpfConsoleEnding, PrintsItsFinalLine) {
    const EndingCase& c = GetParam();
    fakecaps::FakeCapsSession fake;
    fakecaps::Image image = fixtureImage(0);
    sim::BoardConfig config;
    if (c.prepare) c.prepare(image, config);
    sim::VirtualBoard board(config);
    board.loadBlank(false);
    ASSERT_TRUE(board.start());
    const std::string path = fake.writeImage(image, "game.ipf");
    if (c.libraryMissing) setenv(CapsLibrary::LibraryOverrideVariable, "/nonexistent/libcapsimage.so.5", 1);
    RecordingConsole io;
    io.stopAfterLines = c.stopAfterLines;
    std::string expected;
    {
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(wide(board.devicePath())));
        // Without VERIFY, and still no warning: that is for ADF files.
        EXPECT_EQ(writeFileToDisk(imager, wide(path), false, io), c.code);
        expected = IpfBanner + c.lines + c.final;
        if (c.final.find("communicating") != std::string::npos)
            expected += padded("\n" + imager.link().lastResultText(), 50);
    }
    EXPECT_EQ(io.output, expected);
}

const std::string BothSides = progress(0, "Lower") + progress(0, "Upper");

INSTANTIATE_TEST_SUITE_P(
    Results, IpfConsoleEnding,
    ::testing::Values(
        EndingCase{"Written", {}, false, 0, BothSides, padded("\nFile written to disk", 63), ExitCode::Success},
        EndingCase{"LibraryMissing", {}, true, 0, "",
                   padded("\nIPF CAPSImg from Software Preservation Society Library Missing", 21), ExitCode::Failed},
        EndingCase{"FirmwareTooOld",
                   [](fakecaps::Image&, sim::BoardConfig& config) { config.firmware.build = 17; }, false, 0, "",
                   padded("\nCannot write this file, you need to upgrade the firmware first.", 20), ExitCode::Failed},
        EndingCase{"ImageInfoFails",
                   [](fakecaps::Image& image, sim::BoardConfig&) {
                       image.failures.push_back({"CAPSGetImageInfo", 2, {}, {}, {}});
                   },
                   false, 0, "", padded("\nError opening file.", 64), ExitCode::Failed},
        EndingCase{"FluxWriteFails",
                   [](fakecaps::Image&, sim::BoardConfig& config) { config.link.writeStatus = 'Z'; }, false, 0,
                   progress(0, "Lower"), padded("\nError communicating with the Morvane interface.", 33),
                   ExitCode::Failed},
        // Ctrl-C after the first track: the next callback answers Abort.
        EndingCase{"Stopped", {}, false, 1, progress(0, "Lower"), padded("\nWriting aborted", 68), ExitCode::Failed}),
    [](const auto& info) { return info.param.name; });

// The write command asks the board nothing before the job: no density question for IPF files,
// whatever the firmware; and the kind follows the extension in any case.
TEST(IpfConsole, NoDensityQuestionAndTheExtensionInAnyCase) {
    for (const char* name : {"game.ipf", "GAME.IPF", "disk.adf.Ipf"}) {
        SCOPED_TRACE(name);
        fakecaps::FakeCapsSession fake;
        testing::FluxWriteScriptedBoard board;
        DiskImager imager;
        ASSERT_EQ(imager.link().openPort(board.port(), false), LinkResult::Ok);
        fakecaps::Image image;
        image.highestCylinder = 0;
        image.highestHead = 0;
        RecordingConsole io;
        EXPECT_EQ(writeFileToDisk(imager, wide(fake.writeImage(image, name)), true, io), ExitCode::Success);
        EXPECT_EQ(io.output, IpfBanner + progress(0, "Lower") + padded("\nFile written to disk", 63));
        EXPECT_EQ(board.commands().substr(0, 3), "^PP");
    }
}

// The IPF variant of the callback overwrites its line; its question (never asked by the IPF
// writer) starts with a carriage return too.
TEST(IpfConsole, CallbackVariantOverwritesItsLine) {
    struct KeysConsole : ConsoleIO {
        void print(const std::string& text) override { output += text; }
        int readKey() override { return 's'; }
        std::string output;
    } io;
    const WriteCallback callback = consoleWriteCallback(io, WriteCallbackVariant::Ipf);
    EXPECT_EQ(callback(3, DiskSurface::Lower, false, CallbackOperation::WritingCylinder), WriteResponse::Continue);
    EXPECT_EQ(callback(79, DiskSurface::Upper, true, CallbackOperation::ReverifyingCylinder), WriteResponse::Skip);
    const std::string question = "\rDisk write verify error on track 79, Upper side. [R]etry, [S]kip, [A]bort?";
    EXPECT_EQ(io.output, progress(3, "Lower") + padded(question, 35) + progress(79, "Upper"));
}

}  // namespace
}  // namespace Tarvelin
