// The options beside the documented forms: where they may stand, what they must be given,
// which jobs take them, and the console that holds back text and answers questions for them.
#include <gtest/gtest.h>

#include "base/MorvaneBuildSettings.h"
#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleOptions.h"
#include "console/ConsoleRead.h"
#include "console/ConsoleWriteCallback.h"
#include "console/JobTable.h"
#include "tests/console/ScriptedConsole.h"

namespace Tarvelin {
namespace {

using testing::ScriptedConsole;

// Puts the program's own name at index 0, as the real argument list has it, so each case holds
// just the words a user would type. The wide literals are copied into owned strings, so a list can
// outlive the call.
std::vector<std::wstring> line(std::initializer_list<const wchar_t*> words) {
    std::vector<std::wstring> args{L"Morvane"};
    for (const wchar_t* w : words) args.emplace_back(w);
    return args;
}

// Parses whole command lines and looks at the resulting fields, since an option that failed to
// take its value with it would shift the plain words after it into the wrong roles.
TEST(Options, StandAnywhereAndLeaveTheDocumentedFormAsItWas) {
    // Options stand before, between and after the plain words here. If the "3" after --retries
    // stayed behind as a plain word, it would be in the place where READ is expected. IGNORE in
    // capitals shows that the values of --on-error are matched without regard to case.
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

    // The option and its value split WRITE from VERIFY; verify must come out true all the same, so
    // the plain words have to be judged by their order once the options are taken out.
    const ConsoleCommand write = readCommandLine(line({L"COM3", L"disk.adf", L"WRITE", L"--on-error", L"retry", L"VERIFY"}));
    EXPECT_EQ(write.job, ConsoleJob::WriteDisk);
    EXPECT_TRUE(write.verify);
    EXPECT_EQ(write.options.onError, ErrorAnswer::Retry);

    // After "--" every word is plain, so a file may have the name of an option; "-" alone is
    // always a plain word (here a name without an ending, which is refused as such).
    const ConsoleCommand odd = readCommandLine(line({L"--on-error", L"abort", L"--", L"COM3", L"--quiet.adf", L"READ"}));
    EXPECT_EQ(odd.job, ConsoleJob::ReadDisk);
    EXPECT_EQ(odd.fileName, L"--quiet.adf");
    // The word after "--" begins with the spelling of a real option, so quiet staying false shows
    // it was not read as one, while --on-error, given before the "--", still counts.
    EXPECT_FALSE(odd.options.quiet);
    EXPECT_EQ(odd.options.onError, ErrorAnswer::Abort);
    const ConsoleCommand dash = readCommandLine(line({L"COM3", L"-", L"WRITE"}));
    EXPECT_EQ(dash.problem, "The image's name - has no ending: name it .adf, .adz, .scp or .ipf.");

    // Both names after --convert belong to it: the first becomes inputName, the second fileName,
    // the same field that holds the image in a disk job. The ending is accepted in capitals, and
    // --hd may come before the option it depends on.
    const ConsoleCommand convert = readCommandLine(line({L"--hd", L"--convert", L"in.adf", L"out.SCP"}));
    EXPECT_EQ(convert.job, ConsoleJob::Convert);
    EXPECT_EQ(convert.inputName, L"in.adf");
    EXPECT_EQ(convert.fileName, L"out.SCP");
    EXPECT_EQ(convert.options.density, DensityChoice::HD);

    const ConsoleCommand merge = readCommandLine(line({L"COM3", L"new.adf", L"--merge", L"old.adf"}));
    EXPECT_EQ(merge.options.mergeFile, L"old.adf");
    // Options alone never make a job: with the option set aside, an otherwise empty line still
    // asks for the usage text, and a lone port is still a port without a job.
    EXPECT_EQ(readCommandLine(line({L"--quiet"})).job, ConsoleJob::Usage);
    EXPECT_EQ(readCommandLine(line({L"COM3", L"--quiet"})).job, ConsoleJob::NoJob);
}

TEST(Options, ThatAreIncompleteOrDoNotFitTheJobNameTheProblem) {
    struct Case {
        std::vector<std::wstring> args;
        const char* problem;
    };
    // Covers broken syntax, values out of range and options that do not suit the job. For instance
    // 100001 is one above the highest retry count, and --verbose.adf is refused despite its image
    // ending, because no "--" comes before it.
    const Case cases[] = {
        {line({L"COM3", L"disk.adf", L"--map"}), "The option --map needs a value after it."},
        {line({L"COM3", L"disk.adf", L"--retries=3"}),
         "Unknown option --retries=3: give its value after a space, as in --retries 3."},
        {line({L"COM3", L"disk.adf", L"--on-eror", L"abort"}), "Unknown option --on-eror. The options are listed by --help."},
        {line({L"COM3", L"-q", L"disk.adf"}), "Unknown option -q. The options are listed by --help."},
        {line({L"COM3", L"--verbose.adf"}), "Unknown option --verbose.adf. The options are listed by --help."},
        {line({L"--convert", L"in.scp"}), "The option --convert needs a value after it."},
        {line({L"COM3", L"disk.adf", L"--retries", L"many"}), "--retries takes a number of retries from 0 to 100000."},
        {line({L"COM3", L"disk.adf", L"--retries", L"100001"}), "--retries takes a number of retries from 0 to 100000."},
        {line({L"COM3", L"disk.adf", L"--on-error", L"skip"}), "--on-error takes retry, ignore or abort."},
        {line({L"COM3", L"--convert", L"a.scp", L"b.adf"}), "--convert takes two file names and no port."},
        {line({L"--convert", L"a.scp", L"b.scp"}), "--convert turns an SCP file into an ADF or ADZ file, an ADF or ADZ file into an SCP file, or an ADF file into "
         "an ADZ file and back."},
        {line({L"--convert", L"a.adf", L"b.img"}), "--convert turns an SCP file into an ADF or ADZ file, an ADF or ADZ file into an SCP file, or an ADF file into "
         "an ADZ file and back."},
        {line({L"--convert", L"a.scp", L"b.adf", L"--dd", L"--hd"}), "--dd and --hd cannot both be given."},
        {line({L"COM3", L"disk.adf", L"--dd"}), "--dd and --hd are for --convert."},
        {line({L"COM3", L"disk.adf", L"WRITE", L"--map", L"m.png"}),
         "--map and --report are for reading a disk and for --convert."},
        {line({L"--convert", L"a.adf", L"b.scp", L"--flux-fallback"}),
         "--flux-fallback is for reading a disk into an ADF file."},
        {line({L"COM3", L"disk.scp", L"--flux-fallback"}), "--flux-fallback is for reading a disk into an ADF file."},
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
        // Stands in for the step that opens the port: the assignment both records the call and
        // returns true, so a refusal that came too late would show up in opened without any device
        // being needed.
        jobs.openAndPrepareDrive = [&](DiskImager&, const std::wstring&, const std::function<void()>&) { return opened = true; };
        DiskImager imager;
        ScriptedConsole io;
        EXPECT_EQ(runMorvane(c.args, imager, io, jobs), ExitCode::NoJob);
        // Compares just the end of the output, because the banner comes first. The 2 is for the
        // closing "\r\n": a problem of 32 characters is checked against the last 34.
        EXPECT_EQ(io.output.substr(io.output.size() - std::string(c.problem).size() - 2), std::string(c.problem) + "\r\n");
        EXPECT_FALSE(opened);
    }
}

// --help and --version print their text alone on standard output and exit 0, wherever they stand
// and whatever else the line holds; the help lists every option of the table.
TEST(Options, HelpAndVersionStandAlone) {
    ConsoleJobTable jobs;
    DiskImager imager;
    // The second line is a complete read job and the third has an unknown option before --HELP, so
    // help must win over both the job and the complaint, and in either case of letters.
    for (const auto& words : {line({L"--help"}), line({L"COM3", L"disk.adf", L"-h"}), line({L"--bogus", L"--HELP"})}) {
        ScriptedConsole io;
        EXPECT_EQ(runMorvane(words, imager, io, jobs), ExitCode::Success);
        // Searching backwards from position 0 can match only at the very start, so this also fails
        // if a banner is printed before the help.
        EXPECT_EQ(io.output.rfind("Usage:\n  Morvane PORT FILE.adf [READ]", 0), 0u) << io.output;
        for (const char* item : {"--convert IN OUT", "--dd", "--hd", "--quiet", "--map FILE.png|.svg", "--report FILE.json",
                                 "--merge EARLIER.adf", "--merge-report FILE.json", "--retries N",
                                 "--on-error retry|ignore|abort", "DIAGNOSTIC", "SETTINGS [SET] NAME 0/1", "--version"})
            EXPECT_NE(io.output.find(item), std::string::npos) << item;
    }
    ScriptedConsole io;
    EXPECT_EQ(runMorvane(line({L"--version"}), imager, io, jobs), ExitCode::Success);
    EXPECT_EQ(io.output, std::string("Morvane ") + build::VersionText + "\n");
}

// The carriage return goes back to the start of the progress line; the 67 characters of text and
// 38 spaces then overwrite 105 columns, so nothing of a longer line stays visible behind the
// question.
const std::string ReadQuestion =
    "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' ');

// The answers come from the callbacks themselves: no key is read, and the question is still
// shown as a note.
TEST(ScriptedAnswers, TheReadQuestionTakesTheAnswerOfTheOption) {
    struct Case {
        ErrorAnswer answer;
        WriteResponse response;
    };
    // Ignore has to come back as Skip. The scripted key is "r" in each round, so the Ignore and
    // Abort rows would fail if the key were used; in the Ask row that key is what gives Retry.
    for (Case c : {Case{ErrorAnswer::Retry, WriteResponse::Retry}, Case{ErrorAnswer::Ignore, WriteResponse::Skip},
                   Case{ErrorAnswer::Abort, WriteResponse::Abort}, Case{ErrorAnswer::Ask, WriteResponse::Retry}}) {
        ScriptedConsole keyboard("r");
        // The limit passed here is 3: the call with retry count 3 still continues, and the one
        // with 4 is past the limit and gets the answer.
        const ReadCallback callback = consoleReadCallback(true, false, keyboard, 3, c.answer);
        EXPECT_EQ(callback(5, DiskSurface::Lower, 3, 10, 1, 11, CallbackOperation::RereadingCylinder),
                  WriteResponse::Continue);
        EXPECT_EQ(callback(5, DiskSurface::Lower, 4, 10, 1, 11, CallbackOperation::RereadingCylinder), c.response);
        EXPECT_NE(keyboard.output.find(ReadQuestion), std::string::npos);
    }
}

TEST(ScriptedAnswers, RetriesOfAWriteComeInSeriesOfFive) {
    ConsoleOptions options;
    options.retries = 12;  // a first series of 5 is 4 rewrites, two more make 14
    options.onError = ErrorAnswer::Ignore;
    ScriptedConsole keyboard;
    const WriteCallback callback = consoleWriteCallback(keyboard, WriteCallbackVariant::Adf, options);
    std::string answers;
    // Each call reports one failed series. On track 3 the rewrites made are 4, then 9, both below
    // 12, so Retry; at 14 the option's answer gives Skip, and a further failure there is skipped
    // too. Track 4 starts its own count, hence RRS again.
    for (int track : {3, 3, 3, 3, 4, 4, 4}) {
        const WriteResponse r = callback(track, DiskSurface::Lower, true, CallbackOperation::VerifyingCylinder);
        // Any other response becomes '?', so an unexpected Abort or Continue shows in the compared
        // string at its place in the sequence.
        answers += r == WriteResponse::Retry ? 'R' : r == WriteResponse::Skip ? 'S' : '?';
    }
    EXPECT_EQ(answers, "RRSSRRS");

    // With --retries alone, the user answers once the rewrites are made.
    options.onError = ErrorAnswer::Ask;
    // The first series already contains 4 rewrites, so the limit is reached at the first failure
    // and the typed "a" decides at once.
    options.retries = 4;
    ScriptedConsole user("a");
    const WriteCallback asking = consoleWriteCallback(user, WriteCallbackVariant::Adf, options);
    EXPECT_EQ(asking(7, DiskSurface::Upper, true, CallbackOperation::VerifyingCylinder), WriteResponse::Abort);
}

// Quiet holds back texts by their kind, not by their words: a final line that happens to
// start like a progress line still shows.
TEST(OptionsConsole, QuietHoldsBackProgressNotesAndWarningsOnly) {
    ConsoleOptions options;
    options.quiet = true;
    ScriptedConsole keyboard;
    OptionsConsole io(keyboard, options);
    io.progress("\rReading DD Track 0, Lower side (retry: 0) - Got 0/11");
    io.note("\nCreate ADF from disk mode\n\n");
    io.warning("WARNING: It is STRONGLY recommended");
    io.print("\rReading ended.");
    io.error("\nr.json: No space left on device");
    // The exact comparison shows both sides: the three held-back texts leave no trace, and the
    // printed line and the error pass unchanged and in order, even though the first begins with
    // "\rReading" like the progress text.
    EXPECT_EQ(keyboard.output, "\rReading ended.\nr.json: No space left on device");

    options.quiet = false;
    ScriptedConsole loud;
    OptionsConsole shown(loud, options);
    shown.progress("a");
    shown.note("b");
    shown.warning("c");
    // Without quiet the same three kinds go through in call order, with nothing added between
    // them.
    EXPECT_EQ(loud.output, "abc");
}

}  // namespace
}  // namespace Tarvelin
