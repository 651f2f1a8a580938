// On Windows names that differ only in case, or in the spelling of their path, are one file: a
// job's output on its input is refused by Morvane.exe before anything is read or written.
#include <gtest/gtest.h>

#include "base/FileIdentity.h"
#include "base/WideText.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using testing::ScratchFolder;

TEST(WindowsFileIdentity, CaseAndSpellingDoNotMakeAnotherFile) {
    ScratchFolder scratch;
    ASSERT_TRUE(testing::writeWholeFile(scratch / L"Disk.adf", "image"));
    ASSERT_TRUE(CreateDirectoryW((scratch / L"Sub").c_str(), nullptr));
    struct Case {
        std::wstring a, b;
        bool same;
    };
    const Case cases[] = {
        {scratch / L"Disk.adf", scratch / L"DISK.ADF", true},
        {scratch / L"Disk.adf", scratch / L"Sub\\..\\disk.adf", true},
        {scratch / L"Disk.adf", scratch / L"Sub\\disk.adf", false},
        {scratch / L"new.json", scratch / L"NEW.JSON", true},  // not made yet
        {scratch / L"Sub\\new.json", scratch / L"sub\\.\\New.json", true},
        {scratch / L"new.json", scratch / L"new2.json", false},
        {L"COM3", L"com3", false},  // a device is never looked at
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameFile(identifyFile(c.a), identifyFile(c.b)), c.same) << toUtf8(c.a) << " and " << toUtf8(c.b);
}

TEST(WindowsFileIdentity, MorvaneRefusesAReportOverItsInputInAnotherCase) {
    ScratchFolder scratch;
    ASSERT_TRUE(testing::writeWholeFile(scratch / L"In.scp", "not read"));
    const testing::ProgramRun run = testing::runMorvane(
        {L"--convert", scratch / L"In.scp", scratch / L"out.adf", L"--report", scratch / L"IN.SCP"}, scratch);
    EXPECT_EQ(run.exitCode, 2u) << run.output;
    EXPECT_NE(run.output.find("is the same file as the input image"), std::string::npos) << run.output;
    const std::optional<testing::Bytes> kept = testing::readWholeFile(scratch / L"In.scp");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "not read");
    EXPECT_EQ(testing::readWholeFile(scratch / L"out.adf"), std::nullopt);
}

}  // namespace
}  // namespace Tarvelin
