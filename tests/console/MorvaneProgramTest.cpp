// The built program itself: its exit codes and that everything it prints reaches a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/console/ProgramRun.h"

namespace Tarvelin {
namespace {

const std::string Program = std::string(MORVANE_BINARY_DIR) + "/Morvane";

TEST(MorvaneProgram, WithoutArgumentsPrintsUsageAndDevicesAndExitsZero) {
    testing::ProgramRun run = testing::runProgram(Program, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Morvane V2.8.5", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("\r\n\r\nUsage:\r\n\nTo read a disk to an ADF file:\r\n"), std::string::npos);
    size_t devices = run.output.find("Morvane <COMPORT> SETTINGS SET <NAME> 0/1\r\n\r\nDetected Serial Devices:\r\n");
    ASSERT_NE(devices, std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - 2), "\r\n");
}

// What scripts expect of a command-line tool: the help and the version on standard output with
// exit 0, and an option it does not know refused in one line on standard error with exit 2,
// never taken for a file name.
TEST(MorvaneProgram, HelpVersionAndUnknownOptions) {
    const testing::ProgramRun help = testing::runProgram(Program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("Usage:\n  Morvane PORT FILE.adf [READ]", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("  --on-error retry|ignore|abort"), std::string::npos);
    EXPECT_EQ(help.errors, "");
    const testing::ProgramRun version = testing::runProgram(Program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Morvane V2.8.5\n");

    char directory[] = "/tmp/morvane-options-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    testing::ProgramOptions inDirectory;
    inDirectory.workingDirectory = directory;
    for (const char* option : {"--retries=3", "--on-eror", "-q"}) {
        SCOPED_TRACE(option);
        const testing::ProgramRun run = testing::runProgram(Program, {"/dev/nonexistent", option}, inDirectory);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors.rfind(std::string("Unknown option ") + option, 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.output.find("Error opening COM port"), std::string::npos) << "the option was taken as a file";
    }
    // After "--" a word that looks like an option is a file name.
    const testing::ProgramRun named = testing::runProgram(Program, {"--", "/dev/nonexistent", "-q.adf"}, inDirectory);
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.errors, "Error opening COM port: The specified COM port was not found.\n");
    std::filesystem::remove_all(directory);
}

// The error goes to standard error, so it is seen when the output goes to a log.
TEST(MorvaneProgram, MissingPortFailsWithExitOne) {
    testing::ProgramRun run = testing::runProgram(Program, {"/dev/nonexistent", "disk.adf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "Error opening COM port: The specified COM port was not found.\n");
    const std::string tail = "documentation: https://morvane.example/\r\n\r\n\r\n\r\n\r\n";
    ASSERT_GE(run.output.size(), tail.size());
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
}

// A port with no file or command is a usage error, answered with the usage text and code 2. The
// device need not exist for this test.
TEST(MorvaneProgram, PortWithoutJobExitsTwo) {
    testing::ProgramRun run = testing::runProgram(Program, {"/dev/ttyUSB0"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("Detected Serial Devices:\r\n"), std::string::npos);
}

// "Morvane disk.adf out.adf" with the words swapped: the image named as the port must not get
// the board's synchronisation bytes, nor any file be made.
TEST(MorvaneProgram, AFileGivenAsThePortIsRefusedBeforeAnythingIsWritten) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("morvane-fileport-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string contents(901120, '\x44');
    for (const char* name : {"disk.adf", "words.txt"}) std::ofstream(dir / name, std::ios::binary) << contents;

    for (const fs::path& port : {dir / "disk.adf", dir / "words.txt", fifo, dir}) {
        SCOPED_TRACE(port.string());
        const bool isFile = fs::is_regular_file(port);
        const auto changed = isFile ? fs::last_write_time(port) : fs::file_time_type{};
        for (const char* mode : {"READ", "WRITE"}) {
            testing::ProgramRun run = testing::runProgram(Program, {port.string(), (dir / "out.adf").string(), mode});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.errors, "Error opening COM port: The specified COM port was not found.\n");
            EXPECT_FALSE(fs::exists(dir / "out.adf"));
        }
        if (isFile) {
            std::ifstream in(port, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), contents);
            EXPECT_EQ(fs::last_write_time(port), changed);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace Tarvelin
