// The diagnostic up to the disk test: connection and CTS line, firmware, adapter speed, the
// drive's signals, speed and seeking, the board type and the disk-change line. Every text is
// shown to the user as it stands.
#include "diagnostics/DiagnosticSequence.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "base/MorvaneBuildSettings.h"
#include "base/WideText.h"
#include "diagnostics/DiagnosticDiskTest.h"

namespace Tarvelin {
namespace {

// DiagnosticRun walks through the steps as a chain of bool methods: a step that returns false ends
// the run, and true means go on, even after a warning. The steps command the board through link_
// and speak to the user through dialogue_, which works on the same link. connect() has to come
// first, because it sets the two firmware flags that decide which later steps take part.
// prepareReading() leaves the motor on, the head at cylinder 40 and the density in hd_, which is
// the state runDiskTest() starts from. runDiagnostics() checks the callbacks before it builds the
// run.
constexpr int SeekTestCylinder = 70;
constexpr int DiskChangeCylinder = 3;
constexpr int DiskChangeOtherCylinder = 2;
constexpr int ReadTestCylinder = 40;

// The prompts in testDiskChange() spell out 30 seconds in their own text, so a change here has to
// be made there too.
constexpr std::chrono::nanoseconds DiskChangeTime = std::chrono::seconds(30);
constexpr std::chrono::milliseconds RemovalPoll{250};
// Waited twice in each pass of the insertion loop, so a pass takes at least 4 seconds. The time
// limit is tested only at the start of a pass: one begun at 28 seconds still runs to about 32.
constexpr std::chrono::milliseconds InsertionPoll{2000};

// Drive speed, RPM: quiet inside the tuned band, a warning inside the tolerated one.
constexpr float ToleratedLow = 280, ToleratedHigh = 320;
// Both bands include their ends, since the comparisons are strict: 295 and 305 pass quietly, 280
// and 320 only bring the warning.
constexpr float TunedLow = 295, TunedHigh = 305;

constexpr const char* SeparatePowerSupply =
    "It's possible you may also need need to provide a seperate 5V power supply for this drive.";
constexpr const char* Aborted = "Diagnostics aborted";

// A firmware feature bit and the line that listFeatures() shows when the running firmware has it.
struct FeatureLine {
    FeatureBit bit;
    const char* text;
};

// The feature list; the disk-change line and the board-type line have rules of their own.
constexpr FeatureLine HighAccuracyLine{HighAccuracyScp, "      o Higher Accuracy SCP Mode"};
// Shown in this order. The high-accuracy line stands apart because the disk-change and board-type
// lines come between it and these.
constexpr std::array<FeatureLine, 4> LaterFeatureLines{{
    {DensityDetect, "      o HD/DD Detect Enabled"},
    {SlowSeeking, "      o Slow Seeking Mode Enabled"},
    {IndexAlignWrites, "      o Force Index Alignment on Writes Enabled"},
    {BetaFirmware, "      o Beta Firmware"},
}};

// Sent as plain lines: the adapter in use is not identified, so every board is named.
constexpr std::array<const char*, 8> UnsuitableAdapterLines{
    "The USB->Serial adapter in use is not suitable.",
    "Arduino UNO: The on-board adapter is not able to sustain large data transfers",
    "Arduino Pro Mini: The USB-Serial board is not able to sustain large data transfers",
    "Arduino Nano: The USB-Serial on this board is not fast enough to sustain large data transfers",
    "",
    "If you are using any of the devices with a CH340 converter then swap it for an FTDI one.",
    "If you still have problems after switching, connect the Arduino using a shorter cable",
    "and if possible directly (ie: not via a USB hub)",
};

// Sent through complain(), and the run ends after them.
constexpr std::array<const char*, 5> SpeedOutOfToleranceLines{
    "Drive RPM should be 300, your drive is out of acceptable tolerance!",
    "I recommend trying again with a different disk.",
    "If this problem persists then you either have a bad batch of disks",
    "that are slowing the drive motor down, or the drive motor needs re-calibrating.",
    "This can also be a sign that the drive has just worn out and should not be used.",
};

// Sent through say(), and the run goes on after them.
constexpr std::array<const char*, 4> SpeedOutOfTuneLines{
    "WARNING: Drive RPM should be 300, your drive is a little out of tune.",
    "I recommend trying again with a different disk!",
    "If this problem persists then you either have a bad batch of disks",
    "or you need to re-calibrate your drive motor.",
};

// The format attribute lets the compiler check the arguments against the format string, which it
// otherwise could not do for a variadic function of our own.
__attribute__((format(printf, 1, 2))) std::string printed(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char text[256];
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what fitted. The cap keeps
    // the copy inside the buffer: a text of 300 characters comes back as its first 255. A negative
    // result means a formatting error and gives an empty string.
    return length < 0 ? std::string() : std::string(text, std::min<size_t>(size_t(length), sizeof text - 1));
}

// One pass through the sequence. It keeps references to the link, the port name and the
// environment, so these must outlive it; runDiagnostics() uses it as a temporary within a single
// expression.
class DiagnosticRun {
public:
    // Members are initialised in the order they are declared, so dialogue_ is built before
    // environment_ is bound. That is why it takes stopRequested from the parameter and not from
    // the member.
    DiagnosticRun(ArduinoLink& link, const std::wstring& portName, const MessageCallback& message,
                  const QuestionCallback& question, const DiagnosticEnvironment& environment)
        : link_(link),
          dialogue_(link, message, question, environment.stopRequested),
          portName_(portName),
          environment_(environment) {}

    // The conditions rely on short-circuiting: once a step fails, nothing after it reaches the
    // board. The stopped() checks between steps end the run without a further message from here.
    bool run() {
        if (!connect() || !identifyFirmware() || stopped()) return false;
        lookUpLatestFirmware();
        if (from19_) listFeatures();
        if (from18_ && (!testAdapterSpeed() || !testWriteProtectSignal())) return false;
        if (!startDrive() || stopped()) return false;
        if (from19_ && (!measureDriveSpeed() || !checkBoardType())) return false;
        if (stopped() || !testSeeking() || stopped()) return false;
        // Only diskChangeMod leads to this test. Firmware with just the DiskChangePin bit gets the
        // line in the feature list but skips the test.
        if (link_.firmwareInfo().diskChangeMod && !testDiskChange()) return false;
        if (stopped() || !prepareReading() || stopped()) return false;
        // The settings hold string views into the environment's strings, which stay alive for the
        // whole call. The last stopped() turns a passed disk test into false when the user has
        // stopped the run meanwhile.
        return runDiskTest(dialogue_, {hd_, from18_, environment_.testText, environment_.supportChat}) && !stopped();
    }

private:
    void say(const std::string& text) { dialogue_.say(text); }
    void complain(const std::string& text) { dialogue_.complain(text); }
    bool ask(const std::string& text) { return dialogue_.ask(text); }
    bool prompt(const std::string& text) { return dialogue_.prompt(text); }
    // Steps return this result as their own, so it has to be false for the sequence to end there.
    // The hint is optional and names what to check for that step.
    bool linkFailed(const char* hint = nullptr) { return dialogue_.linkFailed(hint); }
    bool stopped() { return dialogue_.stopped(); }

    // A first connection without flow control for the CTS test, then the one for the work.
    bool connect() {
        say("Attempting to open and use " + toUtf8(portName_) + " without CTS");
        if (link_.openPort(portName_, false) != LinkResult::Ok)
            return linkFailed(
                "Please check Arduino power and the TXD/RXD on the USB->Serial board are connected to the right pins "
                "on the Arduino");
        say("Testing CTS pin");
        if (link_.testCTS() != LinkResult::Ok) return linkFailed("Please check the following PINS on the Arduino: A2");
        say("CTS OK.  Reconnecting with CTS enabled");
        // The port is closed first because the same link is opened again, this time with flow
        // control.
        link_.closePort();
        if (link_.openPort(portName_, true) != LinkResult::Ok) return linkFailed();
        const FirmwareInfo& firmware = link_.firmwareInfo();
        // Taken from the firmware information of the second connection, the one the remaining
        // steps use.
        from18_ = firmware.atLeast(1, 8);
        from19_ = firmware.atLeast(1, 9);
        return true;
    }

    // The version the board reported.
    bool identifyFirmware() {
        const FirmwareInfo& firmware = link_.firmwareInfo();
        // A major version outside 1 to 9, such as 0 or 10, is taken as garbled communication and
        // not as a real version.
        if (firmware.major < 1 || firmware.major > 9) {
            complain(
                "Error reading firmware version. Something is wrong with the communication between the PC and the "
                "Arduino.");
            return false;
        }
        say(printed("Board is running firmware version %i.%i.%i %s%s\n", firmware.major, firmware.minor, firmware.build,
                    firmware.has(BetaFirmware) ? "beta " : "",
                    firmware.diskChangeMod ? " (modded for DiskChange support)" : ""));
        return true;
    }

    // The published version against the running one; never ends the sequence.
    void lookUpLatestFirmware() {
        say("Fetching latest firmware version...");
        const FirmwareInfo& firmware = link_.firmwareInfo();
        const std::optional<VersionTriple> latest = environment_.latestFirmware();
        // Without a published version there is nothing to compare with, but firmware older than
        // 1.9 is reported as out of date all the same.
        if (!latest) {
            if (!from19_) say("This firmware is out of date.  Please update it!");
            return;
        }
        if (!isNewerVersion(*latest, {firmware.major, firmware.minor, firmware.build})) {
            say("Firmware is up-to-date");
            return;
        }
        say("");
        say(">>> WARNING: This firmware is out of date - Please update it!");
        say(printed(">>> Latest version is V%u.%u.%u", latest->major, latest->minor, latest->revision));
        say("");
    }

    void listFeatures() {
        const FirmwareInfo& firmware = link_.firmwareInfo();
        say("Features Set: ");
        if (firmware.has(HighAccuracyLine.bit)) say(HighAccuracyLine.text);
        // Either the modification or the feature bit is enough for this line.
        if (firmware.diskChangeMod || firmware.has(DiskChangePin)) say("      o Disk Change Pin Support");
        say(firmware.has(PlusBoard) ? "      o Morvane PLUS" : "      o Morvane Classic");
        for (const FeatureLine& line : LaterFeatureLines)
            if (firmware.has(line.bit)) say(line.text);
    }

    bool testAdapterSpeed() {
        say("Testing USB->Serial transfer speed (read)");
        // Every result other than Ok is put down to the adapter; the particular error is not
        // shown.
        if (link_.testSerialSpeed() != LinkResult::Ok) {
            for (const char* line : UnsuitableAdapterLines) say(line);
            complain("Diagnostics failed.");
            return false;
        }
        say("Read speed test passed.  USB to serial converter is functioning correctly!");
        return true;
    }

    // A write-protected disk must be reported as one.
    bool testWriteProtectSignal() {
        say("Testing write-protect signal");
        // Only the write-protected result ends the loop with success. Any other result brings the
        // prompt again, with no limit on the tries, until the user declines it.
        while (link_.checkIfWriteProtected() != LinkResult::DiskWriteProtected) {
            if (!prompt("Inserted disk is not write protected. If it is, then check Arduino Pin A0. Please insert a "
                        "write protected AmigaDOS disk in the drive")) {
                complain(Aborted);
                return false;
            }
        }
        return true;
    }

    // The test disk, the motor, the index pulses.
    bool startDrive() {
        if (!prompt("Please insert a *write protected* disk in the drive that was ideally not written using this "
                    "tool.\r\nUse a disk that you don't mind being erased.\nThis disk must contain data/formatted as "
                    "an AmigaDOS disk")) {
            complain(Aborted);
            return false;
        }
        say("Enabling the drive (please listen and watch the drive)");
        // The motor must be turning before the next two checks: the user is asked about the
        // spinning disk, and index pulses come only from a rotating one.
        if (link_.enableReading(true, false) != LinkResult::Ok) return linkFailed();
        if (!ask("Did the floppy disk start spinning, and did the drive LED switch on?")) {
            complain("Please check the drive has power and the following PINS on the Arduino: 5 and 11");
            complain(SeparatePowerSupply);
            return false;
        }
        say("Checking for INDEX pulse from drive");
        if (link_.testIndexPulse() != LinkResult::Ok)
            return linkFailed("Please check that a disk is inserted and the following PINS on the Arduino: 2");
        return true;
    }

    bool measureDriveSpeed() {
        say("Measuring Drive RPM...");
        float rpm = 0;
        const LinkResult result = link_.measureRPM(rpm);
        // Tested before the general failure because a missing disk only skips the measurement; the
        // other way round it would end the run.
        if (result == LinkResult::NoDiskInDrive) {
            say("WARNING: Disk not detected in drive.");
            return true;
        }
        if (result != LinkResult::Ok) return linkFailed();
        say(printed("Drive RPM measured as %0.2f RPM\n", static_cast<double>(rpm)));
        // For example, 275 RPM ends the run here, 292 passes this test but gets the warning below,
        // and 300 passes both in silence.
        if (rpm < ToleratedLow || rpm > ToleratedHigh) {
            for (const char* line : SpeedOutOfToleranceLines) complain(line);
            return false;
        }
        if (rpm < TunedLow || rpm > TunedHigh)
            for (const char* line : SpeedOutOfTuneLines) say(line);
        return true;
    }

    // The type the board detects against the type its EEPROM sets.
    bool checkBoardType() {
        say("Checking board type...");
        bool detectedPlus = false;
        if (link_.checkBoardIsPlus(detectedPlus) != LinkResult::Ok)
            return linkFailed("Failed checking the board type.  Check firmware.");
        bool configuredPlus = false;
        if (link_.readPlusSetting(configuredPlus) != LinkResult::Ok)
            return linkFailed("Failed checking the board type setting.  Check firmware.");
        // Only agreement matters here: Classic on both sides passes just as PLUS on both sides
        // does.
        if (detectedPlus == configuredPlus) {
            say("Board EEPROM setting matches detected board type.");
            return true;
        }
        const std::string mismatch = detectedPlus
                                         ? "Board was detected as Morvane PLUS but is configured as Morvane Classic."
                                         : "Board was detected as Morvane Classic but is configured as Morvane PLUS.";
        say(mismatch);
        const char* offer = detectedPlus ? "\nWould you like the board configuring as Morvane Plus?"
                                         : "\nWould you like the board configuring as Morvane Classic?";
        // The detected type is what gets written, and only after a yes. Declining leaves the
        // EEPROM as it is and still counts as passed, so a mismatch alone never ends the run.
        if (ask(mismatch + offer) && link_.writePlusSetting(detectedPlus) != LinkResult::Ok)
            return linkFailed("Failed setting the board type setting.  Check firmware.");
        return true;
    }

    // Cylinder 0, then a long seek the user should hear; the motor goes off.
    bool testSeeking() {
        say("Asking the Arduino to find Track 0");
        const LinkResult found = link_.findTrack0();
        // Kept apart from other failures because the user's answer narrows the cause: a head that
        // was heard moving points to pins 6 and 8, a silent one to pin 7 or the power supply.
        if (found == LinkResult::TrackZeroNotFound) {
            complain("Unable to find track 0");
            if (ask("Could you hear the drive head moving?")) {
                complain("Please check the following PINS on the Arduino: 6, 8");
            } else {
                complain("Please check the following PINS on the Arduino: 7");
                complain(SeparatePowerSupply);
            }
            return false;
        }
        if (found != LinkResult::Ok) return linkFailed();
        say("Track 0 was found.  Asking the Arduino to find Track 70");
        // Starting from cylinder 0, this moves the head across 70 cylinders, long enough to be
        // heard.
        if (link_.selectTrack(SeekTestCylinder, 1) != LinkResult::Ok)
            return linkFailed(
                "There is also a strong possability that you may also need need to provide a seperate 5V power supply "
                "for this drive.");
        if (!ask("Could you hear the head moving quite a distance?")) {
            complain("As we successfully found track 0, please check the following PINS on the Arduino: 6, 7");
            complain(SeparatePowerSupply);
            return false;
        }
        // The disk-change test therefore runs with the motor off, and prepareReading() has to
        // switch it on again.
        if (link_.enableReading(false, false) != LinkResult::Ok) return linkFailed();
        return true;
    }

    // Returns false so that both phases of the test can return the call directly.
    bool diskChangeFailed() {
        complain("Disk change is NOT working correctly");
        complain("Please check the following pins on the Arduino: 10, 11");
        return false;
    }

    // The user takes the disk out and puts it back, 30 seconds for each.
    bool testDiskChange() {
        // Puts the head at cylinder 3, so that the first seek of the insertion loop, to cylinder
        // 2, is a real movement.
        link_.selectTrack(DiskChangeCylinder, 1);
        std::chrono::nanoseconds start = environment_.now();
        say("Testing Disk Change pin.");
        say("*** Please remove disk from drive *** (you have 30 seconds)");
        // Leaves either when the disk is reported gone or when the time is up. The loop does not
        // record which, since the check after it decides.
        while (environment_.now() - start < DiskChangeTime) {
            environment_.wait(RemovalPoll);
            if (stopped()) return false;
            if (link_.checkForDisk() == LinkResult::NoDiskInDrive) break;
        }
        // The verdict comes from the disk-present state and not from how the loop ended, so a disk
        // still present after the timeout fails here.
        if (link_.diskPresent()) return diskChangeFailed();

        // The clock starts afresh, so time spent on the removal does not shorten the insertion
        // phase.
        start = environment_.now();
        say("*** Please re-insert disk into drive *** (you have 30 seconds)");
        // The seeks refresh the disk-present state; they alternate so the head really moves.
        while (environment_.now() - start < DiskChangeTime) {
            environment_.wait(InsertionPoll);
            // Checked straight after the pause, so a stop ends the test before another command
            // goes to the board.
            if (stopped()) return false;
            link_.selectTrack(DiskChangeOtherCylinder, 1);
            if (link_.diskPresent()) break;
            environment_.wait(InsertionPoll);
            link_.selectTrack(DiskChangeCylinder, 1);
            if (link_.diskPresent()) break;
        }
        // Reached after a timeout as well as after a break; a disk noticed in the last pass still
        // counts, even if the limit has passed by then.
        if (!link_.diskPresent()) return diskChangeFailed();
        say("Disk change is working correctly");
        return true;
    }

    // Motor on at cylinder 40, the density, the data line.
    bool prepareReading() {
        say("Starting drive, and seeking to track 40.");
        if (link_.enableReading(true, true) != LinkResult::Ok) return linkFailed();
        if (link_.selectTrack(ReadTestCylinder, 1) != LinkResult::Ok) return linkFailed();
        // Stays false unless the density check below succeeds, so firmware before 1.9 works as
        // double density.
        hd_ = false;
        bool highDensity = false;
        // A density check that fails is passed over: the disk is then taken as double density.
        if (from19_ && link_.checkDiskDensity(highDensity) == LinkResult::Ok) {
            hd_ = highDensity;
            say(hd_ ? "Disk inserted was detected as HIGH DENSITY" : "Disk inserted was detected as DOUBLE DENSITY");
            // Sent for both densities. Unlike a failed check, a failure here ends the run, because
            // drive and board might then disagree with hd_ in the disk test.
            if (link_.setDiskDensity(hd_) != LinkResult::Ok) {
                complain("Unable to change density mode of the drive");
                return linkFailed();
            }
        }
        say("Checking for DATA from drive");
        if (link_.testDataPulse() != LinkResult::Ok)
            return linkFailed(
                "Please check that a disk is inserted and following PINS on the Arduino: 4 (and the 1K resistor)");
        return true;
    }

    ArduinoLink& link_;
    DiagnosticDialogue dialogue_;
    const std::wstring& portName_;
    const DiagnosticEnvironment& environment_;
    // Lets in the adapter speed and write-protect tests, and is handed to the disk test as
    // checkWriteProtect.
    bool from18_ = false;
    // Lets in the feature list, the speed measurement, the board type and the density check.
    bool from19_ = false;
    bool hd_ = false;
};

}  // namespace

// stopRequested is left empty, so a caller who wants the run to be stoppable has to set it on the
// returned object.
DiagnosticEnvironment diagnosticEnvironmentOfThisBuild() {
    DiagnosticEnvironment environment;
    environment.now = [] {
        // steady_clock counts in a unit chosen by the library; the cast gives the fixed
        // nanoseconds that the environment's interface promises.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    environment.wait = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    environment.latestFirmware = [] { return lookUpLatestVersion(build::FirmwareVersionHost); };
    environment.testText = build::DiagnosticTestText;
    environment.supportChat = build::SupportChat;
    return environment;
}

bool runDiagnostics(ArduinoLink& link, const std::wstring& portName, const MessageCallback& message,
                    const QuestionCallback& question, const DiagnosticEnvironment& environment) {
    // Calling an empty std::function throws, so the callbacks are checked before the port is
    // touched.
    if (!message || !question) return false;
    // stopRequested and supportChat are not required: the first may be empty by design, and the
    // second only supplies text. The test text must not be empty, since the disk test writes it
    // and looks for it.
    if (!environment.now || !environment.wait || !environment.latestFirmware || environment.testText.empty())
        return false;
    return DiagnosticRun(link, portName, message, question, environment).run();
}

}  // namespace Tarvelin
