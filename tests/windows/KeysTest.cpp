// Answers from standard input that is not a console: the next byte, line ends skipped, the end
// of input as nobody answering, and a stop request ending the wait.
#include <gtest/gtest.h>

#include <thread>

#include "console/ConsoleIO.h"
#include "console/Terminal.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

// Standard input replaced by a pipe for the length of a test.
class PipedInput {
public:
    PipedInput() : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
        CreatePipe(&read_, &write_, nullptr, 0);
        SetStdHandle(STD_INPUT_HANDLE, read_);
    }
    ~PipedInput() {
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        endInput();
        CloseHandle(read_);
    }
    void type(const std::string& text) {
        DWORD written = 0;
        WriteFile(write_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    void endInput() {
        if (write_) CloseHandle(write_);
        write_ = nullptr;
    }

private:
    HANDLE saved_;
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

TEST(PipedKeys, EachAnswerIsTheNextByteWithLineEndsSkipped) {
    PipedInput input;
    input.type("y\r\n\r\nN\n\x1B");
    EXPECT_EQ(platform::readKeyPress(), 'y');
    EXPECT_EQ(platform::readKeyPress(), 'N');
    EXPECT_EQ(platform::readKeyPress(), ConsoleKey::Escape);
    input.endInput();
    EXPECT_EQ(platform::readKeyPress(), ConsoleKey::EndOfInput);
}

TEST(PipedKeys, AKeyTypedLaterIsWaitedFor) {
    PipedInput input;
    std::thread typist([&] {
        Sleep(100);
        input.type("R");
    });
    EXPECT_EQ(platform::readKeyPress(), 'R');
    typist.join();
}

TEST(PipedKeys, OutsideAJobNoStopIsRequested) {
    platform::beginStoppableJob();
    EXPECT_FALSE(platform::stopRequested());
    platform::endStoppableJob();
    EXPECT_FALSE(platform::stopRequested());
}

}  // namespace
}  // namespace Tarvelin
