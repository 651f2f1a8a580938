// The options beside the documented forms: where they may stand, what they must be given,
// which jobs take them, and the console that holds back text and answers questions for them.
#include <gtest/gtest.h>

#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleOptions.h"
#include "console/JobTable.h"
#include "tests/console/ScriptedConsole.h"

namespace Tarvelin {
namespace {

using testing::ScriptedConsole;

std::vector<std::wstring> line(std::initializer_list<const wchar_t*> words) {
    std::vector<std::wstring> args{L"Morvane"};
    for (const wchar_t* w : words) args.emplace_back(w);
    return args;
}

TEST(Options, StandAnywhereAndLeaveTheDocumentedFormAsItWas) {
    const ConsoleCommand read =
        readCommandLine(line({L"--quiet", L"COM3", L"disk.adf", L"--retries", L"3", L"READ", L"--on-error", L"IGNORE",
                              L"--map", L"m.png", L"--report", L"r.json"}));
    EXPECT_EQ(read.job, ConsoleJob::ReadDisk);
    EXPECT_EQ(read.portName, L"COM3");
    EXPECT_EQ(read.fileName, L"disk.adf");
    EXPECT_TRUE(read.options.quiet);
    EXPECT_EQ(read.options.retries, 3);
    EXPECT_EQ(read.options.onError, ErrorAnswer::Ignore);
    EXPECT_EQ(read.options.mapFile, L"m.png");
    EXPECT_EQ(read.options.reportFile, L"r.json");

    const ConsoleCommand write = readCommandLine(line({L"COM3", L"disk.adf", L"WRITE", L"--on-error", L"retry", L"VERIFY"}));
    EXPECT_EQ(write.job, ConsoleJob::WriteDisk);
    EXPECT_TRUE(write.verify);
    EXPECT_EQ(write.options.onError, ErrorAnswer::Retry);

    // A word that is no option is what it always was: here a file name.
    const ConsoleCommand odd = readCommandLine(line({L"COM3", L"--verbose.adf"}));
    EXPECT_EQ(odd.job, ConsoleJob::ReadDisk);
    EXPECT_EQ(odd.fileName, L"--verbose.adf");
    EXPECT_FALSE(odd.options.any());

    const ConsoleCommand convert = readCommandLine(line({L"--hd", L"--convert", L"in.adf", L"out.SCP"}));
    EXPECT_EQ(convert.job, ConsoleJob::Convert);
    EXPECT_EQ(convert.inputName, L"in.adf");
    EXPECT_EQ(convert.fileName, L"out.SCP");
    EXPECT_EQ(convert.options.density, DensityChoice::HD);

    const ConsoleCommand merge = readCommandLine(line({L"COM3", L"new.adf", L"--merge", L"old.adf"}));
    EXPECT_EQ(merge.options.mergeFile, L"old.adf");
    EXPECT_EQ(readCommandLine(line({L"--quiet"})).job, ConsoleJob::Usage);
    EXPECT_EQ(readCommandLine(line({L"COM3", L"--quiet"})).job, ConsoleJob::NoJob);
}

TEST(Options, ThatAreIncompleteOrDoNotFitTheJobNameTheProblem) {
    struct Case {
        std::vector<std::wstring> args;
        const char* problem;
    };
    const Case cases[] = {
        {line({L"COM3", L"disk.adf", L"--map"}), "The option --map needs a value after it."},
        {line({L"--convert", L"in.scp"}), "The option --convert needs a value after it."},
        {line({L"COM3", L"disk.adf", L"--retries", L"many"}), "--retries takes a number of retries from 0 to 100000."},
        {line({L"COM3", L"disk.adf", L"--retries", L"100001"}), "--retries takes a number of retries from 0 to 100000."},
        {line({L"COM3", L"disk.adf", L"--on-error", L"skip"}), "--on-error takes retry, ignore or abort."},
        {line({L"COM3", L"--convert", L"a.scp", L"b.adf"}), "--convert takes two file names and no port."},
        {line({L"--convert", L"a.scp", L"b.scp"}), "--convert turns an SCP file into an ADF file, or an ADF file into an SCP file."},
        {line({L"--convert", L"a.adf", L"b.img"}), "--convert turns an SCP file into an ADF file, or an ADF file into an SCP file."},
        {line({L"--convert", L"a.scp", L"b.adf", L"--dd", L"--hd"}), "--dd and --hd cannot both be given."},
        {line({L"COM3", L"disk.adf", L"--dd"}), "--dd and --hd are for --convert."},
        {line({L"COM3", L"disk.adf", L"WRITE", L"--map", L"m.png"}),
         "--map and --report are for reading a disk into an ADF file and for --convert."},
        {line({L"COM3", L"disk.scp", L"--report", L"r.json"}),
         "--map and --report are for reading a disk into an ADF file and for --convert."},
        {line({L"COM3", L"disk.adf", L"WRITE", L"--merge", L"old.adf"}), "--merge is for reading a disk into an ADF file."},
        {line({L"COM3", L"disk.adf", L"--merge-report", L"old.json"}), "--merge-report goes with --merge."},
        {line({L"--convert", L"a.scp", L"b.adf", L"--on-error", L"abort"}),
         "--retries and --on-error are for reading and writing disks."},
        {line({L"COM3", L"DIAGNOSTIC", L"--retries", L"2"}), "--retries and --on-error are for reading and writing disks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const ConsoleCommand command = readCommandLine(c.args);
        EXPECT_EQ(command.job, ConsoleJob::BadOptions);
        EXPECT_EQ(command.problem, c.problem);

        // The program says so after its banner, touches no board and exits with 2.
        ConsoleJobTable jobs;
        bool opened = false;
        jobs.openAndPrepareDrive = [&](DiskImager&, const std::wstring&, const std::function<void()>&) { return opened = true; };
        DiskImager imager;
        ScriptedConsole io;
        EXPECT_EQ(runMorvane(c.args, imager, io, jobs), ExitCode::NoJob);
        EXPECT_EQ(io.output.substr(io.output.size() - std::string(c.problem).size() - 2), std::string(c.problem) + "\r\n");
        EXPECT_FALSE(opened);
    }
}

const std::string ReadQuestion =
    "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' ');
std::string writeQuestion(int track) {
    return "\nDisk write verify error on track " + std::to_string(track) + ", Lower side. [R]etry, [S]kip, [A]bort?";
}

TEST(OptionsConsole, AnswersTheQuestionWithTheKeyOfTheAnswerAsked) {
    struct Case {
        ErrorAnswer answer;
        int readKey, writeKey;
    };
    for (Case c : {Case{ErrorAnswer::Retry, 'R', 'R'}, Case{ErrorAnswer::Ignore, 'I', 'S'}, Case{ErrorAnswer::Abort, 'A', 'A'},
                   Case{ErrorAnswer::Ask, 'k', 'k'}}) {
        ConsoleOptions options;
        options.onError = c.answer;
        ScriptedConsole keyboard("kk");
        OptionsConsole io(keyboard, options);
        io.print(ReadQuestion);
        EXPECT_EQ(io.readKey(), c.readKey);
        io.print(writeQuestion(3));
        EXPECT_EQ(io.readKey(), c.writeKey);
        // Shown, as the user would have seen it.
        EXPECT_EQ(keyboard.output, ReadQuestion + writeQuestion(3));
    }
}

TEST(OptionsConsole, RetriesOfAWriteComeInSeriesOfFive) {
    ConsoleOptions options;
    options.retries = 12;  // a first series of 5 is 4 rewrites, two more make 14
    options.onError = ErrorAnswer::Ignore;
    ScriptedConsole keyboard;
    OptionsConsole io(keyboard, options);
    std::string answers;
    for (int track : {3, 3, 3, 3, 4, 4, 4}) {
        io.print(writeQuestion(track));
        answers += char(io.readKey());
    }
    EXPECT_EQ(answers, "RRSSRRS");
}

TEST(OptionsConsole, QuietHoldsBackProgressAndAnsweredQuestionsOnly) {
    ConsoleOptions options;
    options.quiet = true;
    options.onError = ErrorAnswer::Ignore;
    ScriptedConsole keyboard;
    OptionsConsole io(keyboard, options);
    for (const char* held : {"\nCreate ADF from disk mode\n\n", "\rReading DD Track 0, Lower side (retry: 0) - Got 0/11",
                             "\nWriting Track 3, Lower side     ", "WARNING: It is STRONGLY recommended",
                             "Tolvar strongly recommends updating", "That version is even better at reading old disks.\n",
                             "\nConvert SCP file to ADF mode\n\n", "Flux image: 160 tracks\n"})
        io.print(held);
    io.print(ReadQuestion);
    EXPECT_EQ(io.readKey(), 'I');
    io.print("\rFile created with partial success.");
    io.print("\n\nSector map: ...");
    EXPECT_EQ(keyboard.output, "\rFile created with partial success.\n\nSector map: ...");

    // A question the user has to answer is shown even then.
    options.onError = ErrorAnswer::Ask;
    ScriptedConsole user("a");
    OptionsConsole asking(user, options);
    asking.print(ReadQuestion);
    EXPECT_EQ(asking.readKey(), 'a');
    EXPECT_EQ(user.output, ReadQuestion);
}

}  // namespace
}  // namespace Tarvelin
