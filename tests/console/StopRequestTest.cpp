// Ctrl-C during a job, inside the program: which jobs it may stop, and that every console
// callback answers the stop request as an Abort would be answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WideText.h"
#include "console/ConsoleRead.h"
#include "console/ConsoleWriteCallback.h"
#include "console/DiagnosticCallbacks.h"
#include "console/JobTable.h"

namespace Tarvelin {
namespace {

// A console that writes down when jobs begin and end, in the same log as the fake jobs.
class JobLogConsole : public ConsoleIO {
public:
    // Only a reference to the log is kept, so the log must outlive the console. Sharing it with
    // the fake jobs puts their calls and the begin and end marks into one order.
    explicit JobLogConsole(std::vector<std::string>& log) : log_(log) {}
    void print(const std::string&) override {}
    int readKey() override { return ConsoleKey::EndOfInput; }
    void beginJob() override { log_.push_back("begin"); }
    void endJob() override { log_.push_back("end"); }

private:
    std::vector<std::string>& log_;
};

// Runs the real dispatch with fake jobs that only note their names. The place of "begin" and "end"
// in the log shows which part of a command a stop request covers.
TEST(StopRequest, CoversTheDiskJobsFromOpeningTheLinkOnAndNotTheSettingsModes) {
    struct Case {
        std::vector<std::wstring> words;
        std::string log;
    };
    // For a read, the begin mark comes before the drive is opened, so opening is covered too. The
    // diagnostic is called without a separate open. A settings change has no marks around it, and
    // a port alone starts nothing.
    const std::vector<Case> cases = {
        {{L"COM3", L"disk.adf"}, "begin open read end"},
        {{L"COM3", L"disk.adf", L"WRITE", L"VERIFY"}, "begin open write end"},
        {{L"COM3", L"DIAGNOSTIC"}, "begin diagnostic end"},
        {{L"COM3", L"SETTINGS", L"SLOW", L"1"}, "set"},
        {{L"COM3"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ConsoleJobTable jobs;
        // Answers true, as if the drive were ready, so that dispatch goes on to the read or the
        // write.
        jobs.openAndPrepareDrive = [&](DiskImager&, const std::wstring&, const std::function<void()>&) {
            log.push_back("open");
            return true;
        };
        jobs.readDiskToFile = [&](DiskImager&, const std::wstring&, ConsoleIO&, const ConsoleOptions&) {
            log.push_back("read");
            return ExitCode::Success;
        };
        jobs.writeFileToDisk = [&](DiskImager&, const std::wstring&, bool, ConsoleIO&, const ConsoleOptions&) {
            log.push_back("write");
            return ExitCode::Success;
        };
        jobs.runDiagnostics = [&](DiskImager&, const std::wstring&, ConsoleIO&) {
            log.push_back("diagnostic");
            return ExitCode::Success;
        };
        jobs.setBoardSetting = [&](const std::wstring&, const std::wstring&, bool, ConsoleIO&) {
            log.push_back("set");
            return ExitCode::Success;
        };
        JobLogConsole io(log);
        DiskImager imager;
        std::vector<std::wstring> args{L"Morvane"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        runMorvane(args, imager, io, jobs);
        std::string joined;
        // Joining with single spaces lets one comparison check the order and the number of calls;
        // an empty log stays an empty string.
        for (const std::string& entry : log) joined += (joined.empty() ? "" : " ") + entry;
        EXPECT_EQ(joined, c.log) << toUtf8(c.words.back());
    }
}

// A console on which Ctrl-C has been pressed.
class StoppedConsole : public ConsoleIO {
public:
    void print(const std::string& text) override { output += text; }
    // Every request for a key is answered with Stopped and counted, so a test can tell whether a
    // question was really put to the console.
    int readKey() override {
        ++keysAsked;
        return ConsoleKey::Stopped;
    }
    bool stopRequested() override { return true; }
    std::string output;
    int keysAsked = 0;
};

// Uses a fresh console for each kind of callback, so that output or key counts from one cannot
// hide a fault in another.
TEST(StopRequest, EveryConsoleCallbackAnswersItLikeAnAbort) {
    {
        StoppedConsole io;
        EXPECT_EQ(consoleReadCallback(true, false, io)(5, DiskSurface::Lower, 0, 0, 0, 11,
                                                        CallbackOperation::ReadingCylinder),
                  WriteResponse::Abort);
        // The same answer is required with other numbers than the zeros above, so the stop does
        // not depend on how the track is going.
        EXPECT_EQ(consoleReadCallback(true, false, io)(5, DiskSurface::Lower, 21, 10, 1, 11,
                                                        CallbackOperation::ReadingCylinder),
                  WriteResponse::Abort);
        EXPECT_EQ(io.output, "") << "the next track is not announced";
    }
    {
        StoppedConsole io;
        EXPECT_EQ(consoleWriteCallback(io)(5, DiskSurface::Upper, false, CallbackOperation::WritingCylinder),
                  WriteResponse::Abort);
        // Verifying must stop just as writing does, and with the flag set as well as clear.
        EXPECT_EQ(consoleWriteCallback(io)(5, DiskSurface::Upper, true, CallbackOperation::VerifyingCylinder),
                  WriteResponse::Abort);
        EXPECT_EQ(io.output, "");
    }
    {
        StoppedConsole io;
        // A stopped question counts as a no, whichever value the first argument has. Two keys for
        // two questions shows that neither asks again after Stopped; on this console, asking until
        // another key came would never end.
        EXPECT_FALSE(consoleQuestionCallback(io)(true, "Is the motor spinning?"));
        EXPECT_FALSE(consoleQuestionCallback(io)(false, "Insert a disk"));
        EXPECT_EQ(io.keysAsked, 2);
    }
}

}  // namespace
}  // namespace Tarvelin
