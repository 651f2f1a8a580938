// The command line: which job each argument form reaches, and what the program prints around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/MorvaneBuildSettings.h"
#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "console/JobTable.h"
#include "tests/console/ScriptedConsole.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

using testing::ScriptedConsole;

// The expected outputs are compared byte for byte and start with this text. The holder and the
// site come from the build settings, so a change there needs no edit here, while a new version
// number does.
const std::string Banner = std::string("Morvane V2.8.5, Copyright (C) ") + build::RightsHolder + "\r\n" +
                           "Source code and documentation: " + build::WebSite + "\r\n" + "\r\n\r\n";

// The forms name the program by the name it was run by.
std::string usageFor(const std::string& name) {
    // The text is written with a placeholder name and has to match the program's usage exactly,
    // mixed line ends included.
    std::string text =
    "Usage:\r\n\n"
    "To read a disk to an ADF file:\r\n"
    "Tarvelin <COMPORT> OutputFilename.ADF [READ]\r\n\r\n"
    "To read a disk to an SCP file:\r\n"
    "Tarvelin <COMPORT> OutputFilename.SCP [READ]\r\n\r\n"
    "To write an ADF file to disk:\r\n"
    "Tarvelin <COMPORT> InputFilename.ADF WRITE [VERIFY]\r\n\r\n"
    "To write an SCP file to disk:\r\n"
    "Tarvelin <COMPORT> InputFilename.SCP WRITE\r\n\r\n"
    "To write an IPF file to disk:\r\n"
    "Tarvelin <COMPORT> InputFilename.IPF WRITE\r\n\r\n"
    "To start interface diagnostics:\r\n"
    "Tarvelin <COMPORT> DIAGNOSTIC\r\n\r\n"
    "To see the current EEPROM Ssettings:\r\n"
    "Tarvelin <COMPORT> SETTINGS\r\n\r\n"
    "To set the status of one of the see EEPROM settings:\r\n"
    "Tarvelin <COMPORT> SETTINGS SET <NAME> 0/1\r\n\r\n"
    "Detected Serial Devices:\r\n";
    // Each search starts again at the front, so a name that itself contains the 8-letter
    // placeholder would keep this loop running for ever.
    for (size_t at; (at = text.find("Tarvelin")) != std::string::npos;) text.replace(at, 8, name);
    return text;
}
const std::string Usage = usageFor("Morvane");


// Puts a program path before the words, as argv has it. Its last part, Morvane, is the name that
// Usage was built with, so the two must agree.
std::vector<std::wstring> commandLine(const std::vector<std::string>& words) {
    std::vector<std::wstring> args{L"/usr/bin/Morvane"};
    for (const std::string& word : words) args.push_back(fromUtf8(word));
    return args;
}

// Fake jobs that write down how they were called.
struct RecordingJobs {
    std::vector<std::string> calls;
    bool openSucceeds = true;
    ExitCode jobResult = ExitCode::Success;

    // The lambdas keep a pointer to this object, so it has to outlive the table. They read
    // openSucceeds and jobResult when a job is called, so a change made after the table was built
    // still counts.
    ConsoleJobTable table() {
        ConsoleJobTable jobs;
        // Fixed names keep the device list the same on a machine with other ports or none.
        jobs.listPorts = [] { return std::vector<std::wstring>{L"/dev/ttyUSB0", L"/dev/ttyACM0"}; };
        jobs.openAndPrepareDrive = [this](DiskImager&, const std::wstring& port, const std::function<void()>&) {
            // The call is written down before the result is given, so a refused open still shows
            // in the list.
            calls.push_back("open " + toUtf8(port));
            return openSucceeds;
        };
        jobs.readDiskToFile = [this](DiskImager&, const std::wstring& file, ConsoleIO&, const ConsoleOptions&) {
            calls.push_back("read " + toUtf8(file));
            return jobResult;
        };
        jobs.writeFileToDisk = [this](DiskImager&, const std::wstring& file, bool verify, ConsoleIO&,
                                      const ConsoleOptions&) {
            calls.push_back("write " + toUtf8(file) + (verify ? " verify" : ""));
            return jobResult;
        };
        jobs.runDiagnostics = [this](DiskImager&, const std::wstring& port, ConsoleIO& io) {
            // The marker lets a test see which text comes before the job and which after it.
            io.print("<diagnostic>");
            calls.push_back("diagnostic " + toUtf8(port));
            return jobResult;
        };
        jobs.showBoardSettings = [this](ArduinoLink&, ConsoleIO&) { calls.push_back("show"); };
        jobs.setBoardSetting = [this](const std::wstring& port, const std::wstring& name, bool on, ConsoleIO&) {
            calls.push_back("set " + toUtf8(port) + " " + toUtf8(name) + (on ? " on" : " off"));
            return jobResult;
        };
        return jobs;
    }
};

// Turns the list into one string, such as open COM3 | read disk.adf, so a single comparison checks
// both the calls and their order. No calls give an empty string.
std::string joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& call : calls) out += (out.empty() ? "" : " | ") + call;
    return out;
}

TEST(ConsoleDispatch, NoArgumentsPrintsBannerUsageAndDevicesAndSucceeds) {
    RecordingJobs jobs;
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane(commandLine({}), imager, io, jobs.table()), ExitCode::Success);
    EXPECT_EQ(io.output, Banner + Usage + "    /dev/ttyUSB0\n    /dev/ttyACM0\n\r\n");
    EXPECT_TRUE(jobs.calls.empty());
}

TEST(ConsoleDispatch, TheUsageNamesTheProgramByTheNameItWasRunBy) {
    RecordingJobs jobs;
    DiskImager imager;
    // Both kinds of slash end the directory part, and an extension stays: the Windows path gives
    // Morvane.exe. std::pair turns the literals into pointers, so entries of different lengths
    // have one type, as the braced list requires.
    for (const auto& [path, name] : {std::pair{L"./bin/morvane", "morvane"}, std::pair{L"Morvane", "Morvane"},
                                     std::pair{L"C:\\Tools\\Morvane.exe", "Morvane.exe"}}) {
        ScriptedConsole io;
        EXPECT_EQ(runMorvane({path}, imager, io, jobs.table()), ExitCode::Success);
        EXPECT_EQ(io.output, Banner + usageFor(name) + "    /dev/ttyUSB0\n    /dev/ttyACM0\n\r\n");
    }
}

TEST(ConsoleDispatch, PortWithoutJobPrintsUsageAndReportsNoJob) {
    RecordingJobs jobs;
    DiskImager imager;
    ScriptedConsole io;
    // The output is the same as with no arguments; the exit code is what tells the two apart.
    EXPECT_EQ(runMorvane(commandLine({"COM3"}), imager, io, jobs.table()), ExitCode::NoJob);
    EXPECT_EQ(io.output, Banner + Usage + "    /dev/ttyUSB0\n    /dev/ttyACM0\n\r\n");
    EXPECT_TRUE(jobs.calls.empty());
}

struct DispatchCase {
    std::vector<std::string> words;
    std::string calls;
    // GoogleTest finds this by argument-dependent lookup and shows the words of a failing case in
    // place of its raw bytes.
    friend void PrintTo(const DispatchCase& c, std::ostream* os) {
        for (const std::string& word : c.words) *os << word << ' ';
    }
};

class ArgumentForms : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ArgumentForms, ReachTheirJob) {
    RecordingJobs jobs;
    DiskImager imager;
    ScriptedConsole io;
    runMorvane(commandLine(GetParam().words), imager, io, jobs.table());
    EXPECT_EQ(joined(jobs.calls), GetParam().calls);
}

// An empty string expects no job and no open either. Mode words match in upper or lower case, but
// an extra word, or a switch value other than 0 or 1, reaches nothing. Diagnostics and settings
// show no open before them, because those jobs are handed the port themselves. The port 3 becomes
// COM3 for a setting and stays 3 for a read or a diagnostic.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentForms,
    ::testing::Values(
        DispatchCase{{"COM3", "disk.adf"}, "open COM3 | read disk.adf"},
        DispatchCase{{"COM3", "disk.adf", "READ"}, "open COM3 | read disk.adf"},
        DispatchCase{{"COM3", "disk.adf", "write"}, "open COM3 | write disk.adf"},
        DispatchCase{{"COM3", "disk.adf", "WRITE", "verify"}, "open COM3 | write disk.adf verify"},
        // Only the forms of the usage text run a job: any other word reaches none.
        DispatchCase{{"COM3", "disk.adf", "anything"}, ""},
        DispatchCase{{"COM3", "disk.adf", "READ", "VERIFY"}, ""},
        DispatchCase{{"COM3", "disk.adf", "Write", "no"}, ""},
        DispatchCase{{"COM3", "disk.adf", "WRITES"}, ""},
        DispatchCase{{"COM3", "disk.adf", "WRITE", "VERIFY", "extra"}, ""},
        DispatchCase{{"COM3", "disk", "WRITE"}, ""},
        DispatchCase{{"COM3", "dir.d/disk"}, ""},
        DispatchCase{{"COM3", "./disk.adf"}, "open COM3 | read ./disk.adf"},
        // The file name goes on untouched; the job picks the format from it.
        DispatchCase{{"/dev/ttyUSB0", "Disk Ä.SCP"}, "open /dev/ttyUSB0 | read Disk Ä.SCP"},
        // Only the settings modes read the port as a number.
        DispatchCase{{"3", "disk.adf"}, "open 3 | read disk.adf"},
        DispatchCase{{"COM3", "DIAGNOSTIC"}, "diagnostic COM3"},
        DispatchCase{{"COM3", "diagnostic"}, "diagnostic COM3"},
        DispatchCase{{"3", "Diagnostic"}, "diagnostic 3"},
        DispatchCase{{"COM3", "DIAGNOSTICS"}, ""},
        DispatchCase{{"COM3", "DIAGNOSTIC", "now"}, ""},
        DispatchCase{{"COM3", "SETTINGS", "DISKCHANGE", "1"}, "set COM3 DISKCHANGE on"},
        DispatchCase{{"COM3", "settings", "DISKCHANGE", "0"}, "set COM3 DISKCHANGE off"},
        DispatchCase{{"COM3", "SETTINGS", "DISKCHANGE", "on"}, ""},
        DispatchCase{{"COM3", "SETTINGS", "DISKCHANGE", "yes"}, ""},
        DispatchCase{{"COM3", "SETTINGS", "DISKCHANGE"}, ""},
        DispatchCase{{"COM3", "SETTINGS", "DISKCHANGE", "1", "0"}, ""},
        DispatchCase{{"3", "Settings", "slow", "1"}, "set COM3 slow on"},
        DispatchCase{{"0", "SETTINGS", "SLOW", "1"}, "set 0 SLOW on"},
        // The usage line's own form, with SET before the name.
        DispatchCase{{"COM3", "SETTINGS", "SET", "INDEX", "1"}, "set COM3 INDEX on"},
        DispatchCase{{"COM3", "SETTINGS", "set", "INDEX", "0"}, "set COM3 INDEX off"}));

TEST(ConsoleDispatch, FailedOpenPrintsTheLinkTextAndSkipsTheJob) {
    RecordingJobs jobs;
    jobs.openSucceeds = false;
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane(commandLine({"COM3", "disk.adf", "WRITE"}), imager, io, jobs.table()), ExitCode::Failed);
    EXPECT_EQ(joined(jobs.calls), "open COM3");
    // The fake open does not touch the link, so the expected text is asked of the same imager
    // instead of being spelled out.
    EXPECT_EQ(io.output, Banner + "\rError opening COM port: " + imager.link().lastResultText() + "  \r\n\r\n");
}

TEST(ConsoleDispatch, JobExitCodeIsTheProgramsExitCode) {
    for (ExitCode code : {ExitCode::Success, ExitCode::Failed, ExitCode::AcceptedErrors}) {
        RecordingJobs jobs;
        jobs.jobResult = code;
        DiskImager imager;
        ScriptedConsole io;
        EXPECT_EQ(runMorvane(commandLine({"COM3", "disk.adf"}), imager, io, jobs.table()), code);
        // A job that prints nothing leaves just the closing line ends after the banner, whatever
        // its result.
        EXPECT_EQ(io.output, Banner + "\r\n\r\n");
    }
}

TEST(ConsoleDispatch, DiagnosticIsFramedByItsStartLineAndTheClosingLines) {
    RecordingJobs jobs;
    DiskImager imager;
    ScriptedConsole io;
    runMorvane(commandLine({"COM3", "DIAGNOSTIC"}), imager, io, jobs.table());
    EXPECT_EQ(io.output, Banner + "\rRunning diagnostics on COM port: COM3\n<diagnostic>\r\n\r\n");
}

TEST(ConsoleDispatch, MissingPortForAReadGivesTheNotFoundLineAndCreatesNoFile) {
    // The process id keeps two runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("morvane-dispatch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "disk.adf").string();
    DiskImager imager;
    ScriptedConsole io;
    // No table is passed, so the fakes are not in play and the open really fails. The output file
    // must not be created before the port has opened.
    EXPECT_EQ(runMorvane(commandLine({"/dev/nonexistent", file}), imager, io), ExitCode::Failed);
    EXPECT_EQ(io.output, Banner + "\rError opening COM port: The specified COM port was not found.  " + "\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

TEST(ConsoleDispatch, SettingsListingUsesTheNumberedPortName) {
    RecordingJobs jobs;
    DiskImager imager;
    ScriptedConsole io;
    // The listing connects before its job is called, so the failure comes from the real link and
    // the fake job is not reached. The number 3 has become COM3 in the text, and no closing line
    // ends follow the error.
    EXPECT_EQ(runMorvane(commandLine({"3", "SETTINGS"}), imager, io, jobs.table()), ExitCode::Failed);
    EXPECT_EQ(io.output, Banner + "Attempting to read settings from device on port: COM3\n\n" +
                             "Unable to connect to device: \n" + "The specified COM port was not found.");
    EXPECT_TRUE(jobs.calls.empty());
}

TEST(SettingsPort, NumbersBecomeComNames) {
    // Leading blanks and a sign are accepted and text after the digits is dropped, so 3abc gives
    // COM3. A value of zero leaves the argument as it was: 00 stays 00. A number too large for a
    // 32-bit int stops at 2147483647. A sign cut off from its digits makes no number, so that
    // argument is kept too.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"3", L"COM3"},       {L" 3", L"COM3"},       {L"\t12", L"COM12"},    {L"+7", L"COM7"},
        {L"-3", L"COM-3"},     {L"3abc", L"COM3"},     {L"007", L"COM7"},      {L"0", L"0"},
        {L"00", L"00"},        {L"COM3", L"COM3"},     {L"/dev/ttyUSB0", L"/dev/ttyUSB0"},
        {L"", L""},            {L"- 3", L"- 3"},       {L"99999999999", L"COM2147483647"},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(settingsPortName(argument), expected) << toUtf8(argument);
}

TEST(ModeWords, MatchWholeWordsFoldingOnlyLatinLetters) {
    struct Case {
        std::wstring argument;
        bool matches;
    };
    const std::vector<Case> cases = {
        {L"SETTINGS", true},  {L"settings", true},   {L"SeTtInGs", true}, {L"SETTING", false},
        {L"SETTINGSX", false}, {L" SETTINGS", false}, {L"", false},        {L"SETT\u0130NGS", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isModeWord(c.argument, L"SETTINGS"), c.matches) << toUtf8(c.argument);
}

}  // namespace
}  // namespace Tarvelin
