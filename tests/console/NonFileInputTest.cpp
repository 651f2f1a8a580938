// An image to write that is not a regular file (a directory, a pipe, a device) cannot be
// opened: the write says so at once instead of taking its size for an image size, or waiting
// for a pipe's writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

TEST(NonFileInput, WritingSomethingThatIsNoFileIsAnOpenError) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.adf");
    ASSERT_EQ(mkfifo((dir / "pipe.adf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir / "device.adf");  // a name without "." would be SCP
    for (const char* name : {"folder.adf", "pipe.adf", "device.adf"}) {
        const std::string input = (dir / name).string();
        SCOPED_TRACE(input);
        ProgramOptions options;
        options.timeoutSeconds = 20;
        const ProgramRun result = runOnBoard(board, {input, "WRITE"}, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find("\nError opening file.\n" + input + ": "), std::string::npos) << result.errors;
    }
}

}  // namespace
}  // namespace Tarvelin
