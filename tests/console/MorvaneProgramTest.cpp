// The built program itself: its exit codes and that everything it prints reaches a pipe.
#include <gtest/gtest.h>

#include "tests/console/ProgramRun.h"

namespace Tarvelin {
namespace {

const std::string Program = std::string(MORVANE_BINARY_DIR) + "/Morvane";

TEST(MorvaneProgram, WithoutArgumentsPrintsUsageAndDevicesAndExitsZero) {
    testing::ProgramRun run = testing::runProgram(Program, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Morvane V2.8.5", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("\r\n\r\nUsage:\r\n\nTo read a disk to an ADF file:\r\n"), std::string::npos);
    size_t devices = run.output.find("Tarvelin <COMPORT> SETTINGS SET <NAME> 0/1\r\n\r\nDetected Serial Devices:\r\n");
    ASSERT_NE(devices, std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - 2), "\r\n");
}

TEST(MorvaneProgram, MissingPortFailsWithExitOne) {
    testing::ProgramRun run = testing::runProgram(Program, {"/dev/nonexistent", "disk.adf"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string tail = "\rError opening COM port: The specified COM port was not found.  \r\n\r\n";
    ASSERT_GE(run.output.size(), tail.size());
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
}

TEST(MorvaneProgram, PortWithoutJobExitsTwo) {
    testing::ProgramRun run = testing::runProgram(Program, {"/dev/ttyUSB0"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("Detected Serial Devices:\r\n"), std::string::npos);
}

}  // namespace
}  // namespace Tarvelin
