// The ways the diagnostic ends early, each on a virtual board with one fault or a user who
// answers no, and the rules inside single steps: drive speed bands, board type, version lookup.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DiagnosticRunTest.h"
#include "tests/support/CaseNames.h"

namespace Tarvelin::testing {
namespace {

using Lines = std::vector<std::string>;

// Seven reasons shared by three write-failure cases, placed after the headline that names the
// failed step. Adjacent literals without a comma between them merge into one string, so ERR 2 is a
// single element although it spans two source lines; a stray comma there would split it and break
// the exact comparison.
const Lines WriteFailureReasons = {
    "ERR 1.  Please check the following PINS on the Arduino: 3, A0, A1",
    "ERR 2.  Please check the Arduino IDE config has not been modified from stock.  This was tested using 1.8.4, "
    "compiler settings may affect performance",
    "ERR 3.  Check for poor connections, typically on a breadboard they may be intermittent which may pass the above "
    "results but still not work.",
    "ERR 4.  Check for an electrically noisy environment.  It is possible that electronic noise (eg: from a cell "
    "phone) may cause errors reading and writing to the disk",
    "ERR 5.  Shorten the floppy disk cable to help reduce noise.",
    "ERR 6.  Ensure your power supply is strong enough to power the floppy drive.  This drive may need too much "
    "power for the USB port",
    "ERR 7.  You can contact me for help, but some basic electronics diagnostics will help, checkout YouTube for "
    "guides.",
};
// Added as an eighth reason when track 40 could not be read earlier in the same run. It sits
// between the seven reasons and the Discord line, as trackWillNotEraseAndReadingFailed expects.
const std::string ReadingAlsoFailed =
    "ERR 8.  Reading also failed, so this may be the first area to look. Check Arduino pin 4 (and the 1K resistor).";
// Closes the write-failure lists and also the head-alignment verdict, where writing succeeded but
// reading the test disk did not.
const std::string Discord = "MSG Please join my Discord server at " + SupportChat;
// Last line of three exits: the motor not spinning, a silent head at track 0 and a long seek the
// user did not hear. The refused seek to track 70 has a different wording, so that case spells its
// line out.
const std::string PowerSupply =
    "ERR It's possible you may also need need to provide a seperate 5V power supply for this drive.";
// Serves two purposes. longSeekNotHeard tests the no itself, while DriveSpeed and BoardType script
// a no here just to end the run soon after the step they examine. The same text with "ASK " in
// front is the expected transcript line, so both uses must stay identical.
const std::string LongSeekQuestion = "Could you hear the head moving quite a distance?";

// The first list is taken by value and extended, so shared constants such as WriteFailureReasons
// stay unchanged. Nested calls build a list in three parts: headline, reasons, closing lines.
Lines join(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Every sector of the cylinder's given sides has its sync marks destroyed: nothing is found.
void missingSectors(sim::BoardConfig& config, int cylinder, std::initializer_list<int> heads) {
    // AmigaDOS double-density tracks hold 11 sectors, numbered 0 to 10, so heads {0, 1} add 22
    // faults and {1} adds 11. Entries are appended, which keeps faults already in the config.
    // Leaving out one sector would leave something for the diagnostic to find.
    for (int head : heads)
        for (int sector = 0; sector < 11; ++sector)
            config.drive.sectors.push_back({cylinder, head, sector, sim::SectorFault::Kind::Missing, 0});
}

// One early exit: how to provoke it and how the transcript must end. Faults belonging to the
// hardware go in configure, which runs before the board exists; changes to track contents and
// scripted answers go in prepare, which runs once it does. Either may be null and is then skipped.
struct ExitCase {
    const char* name;
    std::function<void(sim::BoardConfig&)> configure;
    // Without it the scripted user keeps the default replies, which let the run go on.
    // trackZeroNotFoundHeadHeard relies on this to take the yes branch, and
    // trackZeroNotFoundHeadSilent differs from it just by scripting a no.
    std::function<void(sim::VirtualBoard&, ScriptedUser&)> prepare;
    // Compared with the tail of the transcript only, so a case lists the lines that identify its
    // exit and not the steps that passed before it.
    Lines lastLines;
    // -1 skips the check. For diskNeverTakenOut, 120 checks of 250 ms make 30000. For
    // diskNeverPutBack, seven rounds of 4000 ms reach 28000, still under the limit, so an eighth
    // runs to 32000; with the 250 ms spent on removal the total is 32250.
    int clockMs = -1;               // how long the sequence waited, when it matters
    bool motorOffAtTheEnd = false;  // the last byte sent is "-"
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as ExitCase. It makes a failure report show the case name instead of a dump of the struct's
// bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

// DiagnosticRun is already a GoogleTest fixture, so only the parameter interface is added.
// Deriving from TestWithParam would bring in a second testing::Test base.
class DiagnosticExit : public DiagnosticRun, public ::testing::WithParamInterface<ExitCase> {};

// Builds a good board, applies the one fault or refusal, runs the whole diagnostic and checks the
// end of what the user saw. Since the board starts out good, the expected ending can be put down
// to the case's own change.
TEST_P(DiagnosticExit, EndsWithItsOwnLines) {
    const ExitCase& c = GetParam();
    sim::BoardConfig boardConfig = goodBoard();
    // Has to come before start(), which takes the finished configuration to set up the board.
    if (c.configure) c.configure(boardConfig);
    start(boardConfig);
    if (c.prepare) c.prepare(*board, user);
    // Holds even where the last lines are MSG and not ERR: swapped sides and a suspected head
    // misalignment also count as a failed diagnostic.
    EXPECT_FALSE(run());
    // An assertion and not an expectation, because with a shorter transcript the subtraction below
    // would point before its beginning.
    ASSERT_GE(user.transcript.size(), c.lastLines.size());
    EXPECT_EQ(Lines(user.transcript.end() - long(c.lastLines.size()), user.transcript.end()), c.lastLines);
    if (c.clockMs >= 0) {
        // An exact match, not an upper bound: a single extra or missing 250 ms check makes the
        // test fail.
        EXPECT_EQ(clock, std::chrono::milliseconds(c.clockMs));
    }
    // Checked for the cases that give up after the erase or verify attempts, where the drive has
    // been in use and must not be left spinning. back() needs at least one byte, hence the
    // assertion first.
    if (c.motorOffAtTheEnd) {
        std::vector<uint8_t> sent = board->bytesFromPc();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), '-');
    }
}

// The lambda at the end turns each name into part of the test name, for example
// Faults/DiagnosticExit.EndsWithItsOwnLines/ctsStuckLow. Names must therefore be unique within
// this list and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, DiagnosticExit,
    ::testing::Values(
        ExitCase{"ctsStuckLow", [](sim::BoardConfig& c) { c.link.ctsFault = true; }, nullptr,
                 {"MSG Testing CTS pin",
                  "ERR Diagnostics reports the CTS line is not connected correctly or is not behaving correctly.",
                  "ERR Please check the following PINS on the Arduino: A2"}},
        ExitCase{"slowAdapter", [](sim::BoardConfig& c) { c.link.adapterTooSlow = true; }, nullptr,
                 {"MSG The USB->Serial adapter in use is not suitable.",
                  "MSG Arduino UNO: The on-board adapter is not able to sustain large data transfers",
                  "MSG Arduino Pro Mini: The USB-Serial board is not able to sustain large data transfers",
                  "MSG Arduino Nano: The USB-Serial on this board is not fast enough to sustain large data transfers",
                  "MSG ",
                  "MSG If you are using any of the devices with a CH340 converter then swap it for an FTDI one.",
                  "MSG If you still have problems after switching, connect the Arduino using a shorter cable",
                  "MSG and if possible directly (ie: not via a USB hub)", "ERR Diagnostics failed."}},
        ExitCase{"writeProtectNotSeen", [](sim::BoardConfig& c) { c.drive.writeProtected = false; },
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer("Inserted disk is not write protected", false); },
                 {"MSG Testing write-protect signal",
                  "PROMPT Inserted disk is not write protected. If it is, then check Arduino Pin A0. Please insert a "
                  "write protected AmigaDOS disk in the drive",
                  "ERR Diagnostics aborted"}},
        ExitCase{"motorNotSpinning", nullptr,
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer("Did the floppy disk start spinning", false); },
                 {"ASK Did the floppy disk start spinning, and did the drive LED switch on?",
                  "ERR Please check the drive has power and the following PINS on the Arduino: 5 and 11", PowerSupply}},
        ExitCase{"noIndexPulses", [](sim::BoardConfig& c) { c.drive.indexMissing = true; }, nullptr,
                 {"MSG Checking for INDEX pulse from drive",
                  "ERR Arduino responded with an error running the RunDiagnostics command.",
                  "ERR Please check that a disk is inserted and the following PINS on the Arduino: 2"}},
        ExitCase{"trackZeroNotFoundHeadHeard", [](sim::BoardConfig& c) { c.drive.trackZeroNotFound = true; }, nullptr,
                 {"MSG Asking the Arduino to find Track 0", "ERR Unable to find track 0",
                  "ASK Could you hear the drive head moving?",
                  "ERR Please check the following PINS on the Arduino: 6, 8"}},
        ExitCase{"trackZeroNotFoundHeadSilent", [](sim::BoardConfig& c) { c.drive.trackZeroNotFound = true; },
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer("Could you hear the drive head moving?", false); },
                 {"ASK Could you hear the drive head moving?",
                  "ERR Please check the following PINS on the Arduino: 7", PowerSupply}},
        ExitCase{"longSeekRefused", [](sim::BoardConfig& c) { c.drive.seekFailCylinder = 70; }, nullptr,
                 {"MSG Track 0 was found.  Asking the Arduino to find Track 70",
                  "ERR Arduino reported an error seeking to a specific track.",
                  "ERR There is also a strong possability that you may also need need to provide a seperate 5V "
                  "power supply for this drive."}},
        ExitCase{"longSeekNotHeard", nullptr,
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer(LongSeekQuestion, false); },
                 {"ASK " + LongSeekQuestion,
                  "ERR As we successfully found track 0, please check the following PINS on the Arduino: 6, 7",
                  PowerSupply}},
        // The presence check every 250 ms for 30 s; the disk-present signal never drops.
        ExitCase{"diskNeverTakenOut", nullptr, [](sim::VirtualBoard&, ScriptedUser& u) { u.removesDisk = false; },
                 {"MSG *** Please remove disk from drive *** (you have 30 seconds)",
                  "ERR Disk change is NOT working correctly",
                  "ERR Please check the following pins on the Arduino: 10, 11"},
                 30000},
        // Out at the first check; then eight rounds of two seeks 2 s apart before 30 s are up.
        ExitCase{"diskNeverPutBack", nullptr, [](sim::VirtualBoard&, ScriptedUser& u) { u.reinsertsDisk = false; },
                 {"MSG *** Please re-insert disk into drive *** (you have 30 seconds)",
                  "ERR Disk change is NOT working correctly",
                  "ERR Please check the following pins on the Arduino: 10, 11"},
                 250 + 8 * 4000},
        ExitCase{"noDataOnTheUpperSide", nullptr,
                 [](sim::VirtualBoard& b, ScriptedUser&) { b.setTrack(40, 1, std::vector<uint32_t>{}); },
                 {"MSG Checking for DATA from drive",
                  "ERR Arduino responded with an error running the RunDiagnostics command.",
                  "ERR Please check that a disk is inserted and following PINS on the Arduino: 4 (and the 1K "
                  "resistor)"}},
        // The upper head reads what belongs to the lower side: the side select is not working.
        ExitCase{"sidesSwapped", nullptr,
                 [](sim::VirtualBoard& b, ScriptedUser&) { b.setTrack(40, 1, b.track(40, 0)); },
                 {"MSG Attempting to read a track from the UPPER side of the disk",
                  "MSG Tracks found but on the wrong side.  Please check the following PINS on the Arduino: 9"}},
        ExitCase{"unreadableUpperSideGivenUp", [](sim::BoardConfig& c) { missingSectors(c, 40, {1}); },
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer("Failed to detect valid data on Track 40", false); },
                 {"ERR Failed to detect valid data on the current disk on Track 40, Upper Side",
                  "ASK Failed to detect valid data on Track 40, upper side.\nIf you are sure the disk is OK then "
                  "there may be a drive head alignment issue.\nThis can be confirmed by performing the write "
                  "test.\n\nDo you want to continue?"}},
        // Writing works where reading the test disk did not: the drive's head is out of line.
        ExitCase{"unreadableTestDiskButWritingWorks", [](sim::BoardConfig& c) { missingSectors(c, 40, {0, 1}); },
                 nullptr,
                 {"MSG Writing and Verifying Track 41 Precomp Mode (Upper Side)...",
                  "MSG The good news is your Arduino/Morvane board is working correctly.",
                  "MSG The bad news is that your drive looks like it has a head-alignment issue.",
                  "MSG It is unlikely this drive will be able to read any disks inserted and",
                  "MSG any disks written will probably not read on another drive or an Amiga.",
                  "MSG I recommend you try another drive or investigate how to re-align the drive head.", Discord}},
        ExitCase{"writeTestDeclined", nullptr,
                 [](sim::VirtualBoard&, ScriptedUser& u) { u.answer("Would you like to test writing", false); },
                 {"MSG Reading was successful!",
                  "ASK Would you like to test writing to a disk?  Please insert a WRITE ENABLED disk that you *do "
                  "not mind* being overwritten",
                  "ERR Diagnostic aborted."}},
        ExitCase{"diskLeftWriteProtected", nullptr,
                 [](sim::VirtualBoard&, ScriptedUser& u) {
                     // This user agrees to the write test, since that question has no scripted no,
                     // but leaves the disk protected. The diagnostic notices and prompts again.
                     u.enablesWriting = false;
                     // The no goes to that second prompt. It is what tells this exit from
                     // writeTestDeclined, which ends with the same "Diagnostic aborted." line but
                     // one question earlier.
                     u.answer("Please write-enable the disk", false);
                 },
                 {"PROMPT Please write-enable the disk and try again.", "ERR Diagnostic aborted."}},
        ExitCase{"writeOverrun", [](sim::BoardConfig& c) { c.link.writeStatus = 'Z'; }, nullptr,
                 {"MSG Writing and Verifying Track 41 (Lower Side)...",
                  "ERR The Arduino received data faster than it could handle. This could either be a fault with the "
                  "CTS connection or the USB/serial interface is faulty",
                  "ERR This can also be caused by insufficient power to the drive"}},
        // The first two passes write the text; the erase never removes it, so every later attempt
        // finds it before writing.
        ExitCase{"trackWillNotErase", [](sim::BoardConfig& c) { c.drive.unerasableCylinder = 41; }, nullptr,
                 join(join({"ERR Unable to erase a track.  This could be for one of the following reasons:"},
                           WriteFailureReasons),
                      {Discord}),
                 -1, true},
        ExitCase{"trackWillNotEraseAndReadingFailed",
                 [](sim::BoardConfig& c) {
                     // Cylinder 41 is where the write test works, so this fault decides the
                     // headline, "Unable to erase a track".
                     c.drive.unerasableCylinder = 41;
                     // Cylinder 40 is where the test disk is read. Losing both of its sides does
                     // not end the run, because the user's default reply is to continue; it is
                     // remembered and adds ERR 8 to the reasons.
                     missingSectors(c, 40, {0, 1});
                 },
                 nullptr,
                 join(join({"ERR Unable to erase a track.  This could be for one of the following reasons:"},
                           WriteFailureReasons),
                      {ReadingAlsoFailed, Discord}),
                 -1, true},
        ExitCase{"writtenTrackNeverReadsBack", [](sim::BoardConfig& c) { missingSectors(c, 41, {0, 1}); }, nullptr,
                 join(join({"MSG Writing and Verifying Track 41 Precomp Mode (Upper Side)...",
                            "ERR Unable to detect written track.  This could be for one of the following reasons:"},
                           WriteFailureReasons),
                      {Discord}),
                 -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls runDiagnostics directly to choose the callbacks itself. The first pass leaves out the
// message callback and the second the question callback, so each is missing once while the other
// is present.
TEST_F(DiagnosticRun, WithoutEitherCallbackNothingIsOpened) {
    start();
    for (int empty = 0; empty < 2; ++empty) {
        MessageCallback message = empty == 0 ? MessageCallback{} : user.messages();
        QuestionCallback question = empty == 1 ? QuestionCallback{} : user.questions();
        EXPECT_FALSE(runDiagnostics(*link, DiagnosticPort, message, question, environment()));
    }
    // Checked once after both passes, which is enough because an opened link, a sent byte or a
    // transcript line from either would still show. The empty transcript also proves that the
    // callback which was supplied did not get called.
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(board->bytesFromPc().empty());
    EXPECT_TRUE(user.transcript.empty());
}

// Compares the whole transcript and not just its tail, so the three lines are all the user sees:
// the attempt, the error and the wiring advice. Nothing from a later step may follow.
TEST_F(DiagnosticRun, AnAdapterThatIsNotThereEndsAtTheFirstStep) {
    start();
    EXPECT_FALSE(runDiagnostics(*link, L"FTDI:T (D)", user.messages(), user.questions(), environment()));
    EXPECT_EQ(user.transcript, (Lines{"MSG Attempting to open and use FTDI:T (D) without CTS",
                                      "ERR The specified COM port was not found.",
                                      "ERR Please check Arduino power and the TXD/RXD on the USB->Serial board are "
                                      "connected to the right pins on the Arduino"}));
}

// The speed bands, from both sides of each edge; 5 RPM is taken as no disk turning.
struct SpeedCase {
    // A drive speed, the text it is reported as, and the band it falls in.
    double rpm;
    // The speed with two decimals, as the message prints it. Empty for NoDisk, where no measured
    // speed is reported.
    const char* shown;
    enum { Quiet, Warning, Failure, NoDisk } verdict;
};

class DriveSpeed : public DiagnosticRun, public ::testing::WithParamInterface<SpeedCase> {};

// Sets the simulated drive to the given speed and looks at the lines from the measurement onwards.
// How much is compared depends on whether the band lets the run go on to the board type check.
TEST_P(DriveSpeed, IsJudgedByItsBand) {
    const SpeedCase& c = GetParam();
    sim::BoardConfig config = goodBoard();
    config.drive.rpm = c.rpm;
    start(config);
    // Ends the runs that get past the speed check. In a Failure case the diagnostic stops before
    // this question and the answer goes unused.
    user.answer(LongSeekQuestion, false);
    EXPECT_FALSE(run());
    // The result includes the line searched for, so after[0] is the measuring message and the
    // verdict starts at after[1].
    Lines after = user.from("MSG Measuring Drive RPM...");
    ASSERT_GE(after.size(), 3u);
    // The newline belongs to the message text itself and is part of the comparison.
    const std::string measured = std::string("MSG Drive RPM measured as ") + c.shown + " RPM\n";
    switch (c.verdict) {
        // The board type check follows the speed directly, which shows that no warning came in
        // between.
        case SpeedCase::Quiet:
            EXPECT_EQ(after[1], measured);
            EXPECT_EQ(after[2], "MSG Checking board type...");
            break;
        // Six lines: the speed, four lines of warning and the next step. Including the next step
        // shows that a drive in this band is warned about but not rejected.
        case SpeedCase::Warning:
            EXPECT_EQ(Lines(after.begin() + 1, after.begin() + 7),
                      (Lines{measured, "MSG WARNING: Drive RPM should be 300, your drive is a little out of tune.",
                             "MSG I recommend trying again with a different disk!",
                             "MSG If this problem persists then you either have a bad batch of disks",
                             "MSG or you need to re-calibrate your drive motor.", "MSG Checking board type..."}));
            break;
        // Compares everything up to the end of the transcript, so the advice must be the last
        // thing said and the board type check must not appear.
        case SpeedCase::Failure:
            EXPECT_EQ(after,
                      (Lines{"MSG Measuring Drive RPM...", measured,
                             "ERR Drive RPM should be 300, your drive is out of acceptable tolerance!",
                             "ERR I recommend trying again with a different disk.",
                             "ERR If this problem persists then you either have a bad batch of disks",
                             "ERR that are slowing the drive motor down, or the drive motor needs re-calibrating.",
                             "ERR This can also be a sign that the drive has just worn out and should not be used."}));
            break;
        // The warning takes the place of the measured speed, and the run still goes on to the next
        // step.
        case SpeedCase::NoDisk:
            EXPECT_EQ(after[1], "MSG WARNING: Disk not detected in drive.");
            EXPECT_EQ(after[2], "MSG Checking board type...");
            break;
    }
}

// Together the pairs fix the edges: 295 to 305 passes quietly, 280 up to 295 and above 305 up to
// 320 warns, anything beyond fails. 280, 295, 305 and 320 themselves belong to the milder side.
// The neighbours lie 0.01 away, the smallest step the message can show.
INSTANTIATE_TEST_SUITE_P(
    Bands, DriveSpeed,
    ::testing::Values(SpeedCase{279.99, "279.99", SpeedCase::Failure}, SpeedCase{280, "280.00", SpeedCase::Warning},
                      SpeedCase{294.99, "294.99", SpeedCase::Warning}, SpeedCase{295, "295.00", SpeedCase::Quiet},
                      SpeedCase{305, "305.00", SpeedCase::Quiet}, SpeedCase{305.01, "305.01", SpeedCase::Warning},
                      SpeedCase{320, "320.00", SpeedCase::Warning}, SpeedCase{320.01, "320.01", SpeedCase::Failure},
                      SpeedCase{5, "", SpeedCase::NoDisk}),
    [](const auto& info) {
        // A text such as "279.99" contains a dot, which GoogleTest does not accept in a test name,
        // so it goes through caseName first. The empty text of the NoDisk case would give no
        // distinguishing name and gets a fixed one.
        const std::string shown = info.param.shown;
        return shown.empty() ? std::string("NoDisk") : "Rpm" + caseName(shown);
    });

// The type the board detects against the type its EEPROM sets; only a yes changes the setting.
struct BoardTypeCase {
    const char* name;
    sim::BoardWiring wiring;
    // The type stored in the EEPROM before the run, independent of the wiring; a mismatch is any
    // case where the two differ.
    bool configuredPlus;
    // The reply to the offer to change the setting. It has no effect when wiring and setting
    // agree, because nothing is asked then.
    bool yes;
    Lines lines;
    // The setting expected after the run. With Plus wiring and a Classic setting, a yes makes this
    // true and a no leaves it false.
    bool plusAfterwards;
};

void PrintTo(const BoardTypeCase& c, std::ostream* os) { *os << c.name; }

class BoardType : public DiagnosticRun, public ::testing::WithParamInterface<BoardTypeCase> {};

// Prepares wiring and stored setting separately, answers the offer, then checks both the
// conversation and the EEPROM. Checking the bytes matters because the transcript is the same for
// yes and no.
TEST_P(BoardType, MismatchOffersToChangeTheSetting) {
    const BoardTypeCase& c = GetParam();
    sim::BoardConfig config = goodBoard();
    config.wiring = c.wiring;
    start(config);
    // Bytes 4 and 5 together mark a Plus. A Classic setting needs no preparation, as the good
    // board has both at 0, which the plusConfiguredClassicKept case confirms at the end.
    if (c.configuredPlus) {
        board->setEepromByte(4, 0x2B);
        board->setEepromByte(5, 0xB2);
    }
    user.answer("Board was detected", c.yes);
    // Reached only after the board type step and the search for track 0, so the run ends once
    // everything checked below has been said.
    user.answer(LongSeekQuestion, false);
    EXPECT_FALSE(run());
    Lines after = user.from("MSG Checking board type...");
    // One more than the expected lines for the heading at after[0]. The step that follows them is
    // then looked up at index size + 1.
    ASSERT_GE(after.size(), c.lines.size() + 1);
    EXPECT_EQ(Lines(after.begin() + 1, after.begin() + 1 + long(c.lines.size())), c.lines);
    // Shows that nothing else was said about the board type and that the diagnostic carries on
    // whichever answer was given.
    EXPECT_EQ(after[c.lines.size() + 1], "MSG Asking the Arduino to find Track 0");
    // Both bytes are checked because a change has to write the pair: to Classic clears the two of
    // them, to Plus sets the two of them, and a refusal leaves them as they were.
    EXPECT_EQ(board->eepromByte(4), c.plusAfterwards ? 0x2B : 0);
    EXPECT_EQ(board->eepromByte(5), c.plusAfterwards ? 0xB2 : 0);
}

const std::string DetectedPlus = "Board was detected as Morvane PLUS but is configured as Morvane Classic.";
const std::string DetectedClassic = "Board was detected as Morvane Classic but is configured as Morvane PLUS.";

// The same sentence appears first as a message and then as the opening of the question.
// offeredType is the detected type, not the configured one: a Plus board set to Classic is offered
// "Plus".
Lines mismatch(const std::string& line, const char* offeredType) {
    return {"MSG " + line, "ASK " + line + "\nWould you like the board configuring as Morvane " + offeredType + "?"};
}

// A single message with no ASK line after it: when the types agree the user is not asked anything.
const Lines Matches = {"MSG Board EEPROM setting matches detected board type."};

// Each mismatch direction appears twice, with a yes and with a no, and the expected lines are the
// same in both; only the last value, the setting afterwards, differs.
INSTANTIATE_TEST_SUITE_P(
    Settings, BoardType,
    ::testing::Values(
        BoardTypeCase{"plusConfiguredPlus", sim::BoardWiring::Plus, true, true, Matches, true},
        BoardTypeCase{"plusConfiguredClassicChanged", sim::BoardWiring::Plus, false, true,
                      mismatch(DetectedPlus, "Plus"), true},
        BoardTypeCase{"plusConfiguredClassicKept", sim::BoardWiring::Plus, false, false,
                      mismatch(DetectedPlus, "Plus"), false},
        BoardTypeCase{"classicConfiguredPlusChanged", sim::BoardWiring::Classic, true, true,
                      mismatch(DetectedClassic, "Classic"), false},
        BoardTypeCase{"classicConfiguredPlusKept", sim::BoardWiring::Classic, true, false,
                      mismatch(DetectedClassic, "Classic"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the published version makes of firmware 1.9.22.
struct LookupCase {
    const char* name;
    // The version the lookup delivers; nullopt stands for a lookup that yields nothing.
    std::optional<VersionTriple> latest;
    // What is said between the fetching message and the feature list. May be empty, in which case
    // the feature list has to follow at once.
    Lines lines;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class FirmwareLookup : public DiagnosticRun, public ::testing::WithParamInterface<LookupCase> {};

// Sets the published version, runs as far as the first disk prompt and checks the lines between
// the fetching message and the feature list.
TEST_P(FirmwareLookup, ReportsAgainstTheRunningBuild) {
    const LookupCase& c = GetParam();
    start();
    latest = c.latest;
    // Refusing this prompt ends the run soon after the version report. The check on the last
    // transcript line confirms that it stopped there and not at some earlier fault.
    user.answer("Please insert a *write protected* disk", false);
    EXPECT_FALSE(run());
    Lines after = user.from("MSG Fetching latest firmware version...");
    // Two more than the expected lines, one for the fetching message in front and one for the
    // feature list behind. For nothingPublished that means at least two lines, with the feature
    // list at index 1.
    ASSERT_GE(after.size(), c.lines.size() + 2);
    EXPECT_EQ(Lines(after.begin() + 1, after.begin() + 1 + long(c.lines.size())), c.lines);
    EXPECT_EQ(after[c.lines.size() + 1], "MSG Features Set: ");
    EXPECT_EQ(user.transcript.back(), "ERR Diagnostics aborted");
}

// Versions compare by major, then minor, then build. 2.0.0 is newer than 1.9.22 although its minor
// and build are lower, and 1.8.30 is older although its build is higher. An equal version counts
// as up to date.
INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareLookup,
    ::testing::Values(LookupCase{"newerBuild",
                                 VersionTriple{1, 9, 23},
                                 {"MSG ", "MSG >>> WARNING: This firmware is out of date - Please update it!",
                                  "MSG >>> Latest version is V1.9.23", "MSG "}},
                      LookupCase{"newerMajor",
                                 VersionTriple{2, 0, 0},
                                 {"MSG ", "MSG >>> WARNING: This firmware is out of date - Please update it!",
                                  "MSG >>> Latest version is V2.0.0", "MSG "}},
                      LookupCase{"same", VersionTriple{1, 9, 22}, {"MSG Firmware is up-to-date"}},
                      LookupCase{"olderMinorHigherBuild", VersionTriple{1, 8, 30}, {"MSG Firmware is up-to-date"}},
                      // Firmware 1.9 needs no warning when nothing is published.
                      LookupCase{"nothingPublished", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvelin::testing
