// The diagnostic's steps in the order the user meets them. Every text is shown as it stands.
//
// The track written by the write test (cylinder 41, one side per pass):
//      0  lead-in      1654 bytes of AA
//   1654  sectors      11 (DD) or 22 (HD) AmigaDOS sectors of 1088 bytes, back to back;
//                      sector s holds 512 bytes, byte i = test text[(i + s) mod 23]
//    end  run-out      8 bytes of AA            (13630 bytes DD, 25598 HD)
// A pass has verified when a sector read back holds the whole test text.
#include "diagnostics/DiagnosticSequence.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "MorvaneBuildSettings.h"
#include "base/TrackGeometry.h"
#include "base/WideText.h"
#include "imaging/SectorCodec.h"
#include "transfer/TrackRead.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

constexpr int SeekTestCylinder = 70;
constexpr int DiskChangeCylinder = 3;
constexpr int DiskChangeOtherCylinder = 2;
constexpr int ReadTestCylinder = 40;
constexpr int WriteTestCylinder = 41;
constexpr int ReadsPerSide = 10;
constexpr int AttemptsPerPass = 10;
constexpr uint8_t ReadTestOption = 1;
constexpr uint8_t VerifyReadOption = 0;
constexpr uint8_t NotIndexAligned = 0;

constexpr std::chrono::nanoseconds DiskChangeTime = std::chrono::seconds(30);
constexpr std::chrono::milliseconds RemovalPoll{250};
constexpr std::chrono::milliseconds InsertionPoll{2000};

// Drive speed, RPM: quiet inside the tuned band, a warning inside the tolerated one.
constexpr float ToleratedLow = 280, ToleratedHigh = 320;
constexpr float TunedLow = 295, TunedHigh = 305;

constexpr size_t LeadInBytes = 1654;
constexpr size_t RunOutBytes = 8;
constexpr uint8_t GapByte = 0xAA;

constexpr const char* SeparatePowerSupply =
    "It's possible you may also need need to provide a seperate 5V power supply for this drive.";
constexpr const char* Aborted = "Diagnostics aborted";
constexpr const char* WriteTestAborted = "Diagnostic aborted.";

struct FeatureLine {
    FeatureBit bit;
    const char* text;
};

// The feature list; the disk-change line and the board-type line have rules of their own.
constexpr FeatureLine HighAccuracyLine{HighAccuracyScp, "      o Higher Accuracy SCP Mode"};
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

constexpr std::array<const char*, 5> SpeedOutOfToleranceLines{
    "Drive RPM should be 300, your drive is out of acceptable tolerance!",
    "I recommend trying again with a different disk.",
    "If this problem persists then you either have a bad batch of disks",
    "that are slowing the drive motor down, or the drive motor needs re-calibrating.",
    "This can also be a sign that the drive has just worn out and should not be used.",
};

constexpr std::array<const char*, 4> SpeedOutOfTuneLines{
    "WARNING: Drive RPM should be 300, your drive is a little out of tune.",
    "I recommend trying again with a different disk!",
    "If this problem persists then you either have a bad batch of disks",
    "or you need to re-calibrate your drive motor.",
};

constexpr std::array<const char*, 7> WriteFailureReasons{
    "1.  Please check the following PINS on the Arduino: 3, A0, A1",
    "2.  Please check the Arduino IDE config has not been modified from stock.  This was tested using 1.8.4, "
    "compiler settings may affect performance",
    "3.  Check for poor connections, typically on a breadboard they may be intermittent which may pass the above "
    "results but still not work.",
    "4.  Check for an electrically noisy environment.  It is possible that electronic noise (eg: from a cell phone) "
    "may cause errors reading and writing to the disk",
    "5.  Shorten the floppy disk cable to help reduce noise.",
    "6.  Ensure your power supply is strong enough to power the floppy drive.  This drive may need too much power "
    "for the USB port",
    "7.  You can contact me for help, but some basic electronics diagnostics will help, checkout YouTube for "
    "guides.",
};
constexpr const char* ReadingAlsoFailedReason =
    "8.  Reading also failed, so this may be the first area to look. Check Arduino pin 4 (and the 1K resistor).";

constexpr std::array<const char*, 5> HeadAlignmentLines{
    "The good news is your Arduino/Morvane board is working correctly.",
    "The bad news is that your drive looks like it has a head-alignment issue.",
    "It is unlikely this drive will be able to read any disks inserted and",
    "any disks written will probably not read on another drive or an Amiga.",
    "I recommend you try another drive or investigate how to re-align the drive head.",
};

struct ReadTestSide {
    DiskSurface side;
    DiskSurface otherSide;
    const char* failedLine;
    const char* continueQuestion;
};

constexpr ReadTestSide UpperReadTest{
    DiskSurface::Upper, DiskSurface::Lower, "Failed to detect valid data on the current disk on Track 40, Upper Side",
    "Failed to detect valid data on Track 40, upper side.\nIf you are sure the disk is OK then there may be a drive "
    "head alignment issue.\nThis can be confirmed by performing the write test.\n\nDo you want to continue?"};
constexpr ReadTestSide LowerReadTest{
    DiskSurface::Lower, DiskSurface::Upper, "Failed to detect valid data on the current disk on Track 40, Lower Side",
    "Failed to detect valid data on Track 40, lower side.\nIf you are sure the disk is OK then there may be a drive "
    "head alignment issue.\nThis can be confirmed by performing the write test.\n\nDo you want to continue?"};

struct WritePass {
    DiskSurface side;
    bool precomp;
    const char* message;
};

constexpr std::array<WritePass, 4> WritePasses{{
    {DiskSurface::Lower, false, "Writing and Verifying Track 41 (Lower Side)..."},
    {DiskSurface::Upper, false, "Writing and Verifying Track 41 (Upper Side)..."},
    {DiskSurface::Lower, true, "Writing and Verifying Track 41 Precomp Mode (Lower Side)..."},
    {DiskSurface::Upper, true, "Writing and Verifying Track 41 Precomp Mode (Upper Side)..."},
}};

__attribute__((format(printf, 1, 2))) std::string printed(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char text[256];
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return length < 0 ? std::string() : std::string(text, std::min<size_t>(size_t(length), sizeof text - 1));
}

bool holdsText(const std::array<uint8_t, SectorDataBytes>& data, std::string_view text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end(),
                       [](uint8_t byte, char c) { return byte == static_cast<uint8_t>(c); }) != data.end();
}

class DiagnosticRun {
public:
    DiagnosticRun(ArduinoLink& link, const std::wstring& portName, const MessageCallback& message,
                  const QuestionCallback& question, const DiagnosticEnvironment& environment)
        : link_(link), portName_(portName), message_(message), question_(question), environment_(environment) {}

    bool run() {
        if (!connect() || !identifyFirmware()) return false;
        lookUpLatestFirmware();
        if (from19_) listFeatures();
        if (from18_ && (!testAdapterSpeed() || !testWriteProtectSignal())) return false;
        if (!startDrive()) return false;
        if (from19_ && (!measureDriveSpeed() || !checkBoardType())) return false;
        if (!testSeeking()) return false;
        if (link_.firmwareInfo().diskChangeMod && !testDiskChange()) return false;
        return prepareReading() && testReading() && prepareWriting() && testWriting();
    }

private:
    void say(const std::string& text) { message_(false, text); }
    void complain(const std::string& text) { message_(true, text); }
    bool ask(const std::string& text) { return question_(true, text); }
    bool prompt(const std::string& text) { return question_(false, text); }
    // Sends the message of the link's last result as an error line; false, to end the sequence.
    bool linkFailed() {
        complain(link_.lastResultText());
        return false;
    }
    bool linkFailed(const char* hint) {
        linkFailed();
        complain(hint);
        return false;
    }

    // Steps 1 and 2: a first connection without flow control for the CTS test, then the real one.
    bool connect() {
        say("Attempting to open and use " + toUtf8(portName_) + " without CTS");
        if (link_.openPort(portName_, false) != LinkResult::Ok)
            return linkFailed(
                "Please check Arduino power and the TXD/RXD on the USB->Serial board are connected to the right pins "
                "on the Arduino");
        say("Testing CTS pin");
        if (link_.testCTS() != LinkResult::Ok) return linkFailed("Please check the following PINS on the Arduino: A2");
        say("CTS OK.  Reconnecting with CTS enabled");
        link_.closePort();
        if (link_.openPort(portName_, true) != LinkResult::Ok) return linkFailed();
        const FirmwareInfo& firmware = link_.firmwareInfo();
        from18_ = firmware.atLeast(1, 8);
        from19_ = firmware.atLeast(1, 9);
        return true;
    }

    // Step 3.
    bool identifyFirmware() {
        const FirmwareInfo& firmware = link_.firmwareInfo();
        if (firmware.major < 1 || firmware.major > 9) {
            complain(
                "Error reading firmware version. Something is wrong with the communication between the PC and the "
                "Arduino.");
            return false;
        }
        say(printed("Board is running firmware version %i.%i.%i %s%s\n", firmware.major, firmware.minor,
                    firmware.build, firmware.has(BetaFirmware) ? "beta " : "",
                    firmware.diskChangeMod ? " (modded for DiskChange support)" : ""));
        return true;
    }

    // Step 4: never ends the sequence.
    void lookUpLatestFirmware() {
        say("Fetching latest firmware version...");
        const FirmwareInfo& firmware = link_.firmwareInfo();
        const std::optional<VersionTriple> latest = environment_.latestFirmware();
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

    // Step 5.
    void listFeatures() {
        const FirmwareInfo& firmware = link_.firmwareInfo();
        say("Features Set: ");
        if (firmware.has(HighAccuracyLine.bit)) say(HighAccuracyLine.text);
        if (firmware.diskChangeMod || firmware.has(DiskChangePin)) say("      o Disk Change Pin Support");
        say(firmware.has(PlusBoard) ? "      o Morvane PLUS" : "      o Morvane Classic");
        for (const FeatureLine& line : LaterFeatureLines)
            if (firmware.has(line.bit)) say(line.text);
    }

    // Step 6.
    bool testAdapterSpeed() {
        say("Testing USB->Serial transfer speed (read)");
        if (link_.testSerialSpeed() != LinkResult::Ok) {
            for (const char* line : UnsuitableAdapterLines) say(line);
            complain("Diagnostics failed.");
            return false;
        }
        say("Read speed test passed.  USB to serial converter is functioning correctly!");
        return true;
    }

    // Step 7: a write-protected disk must be reported as one.
    bool testWriteProtectSignal() {
        say("Testing write-protect signal");
        while (link_.checkIfWriteProtected() != LinkResult::DiskWriteProtected) {
            if (!prompt("Inserted disk is not write protected. If it is, then check Arduino Pin A0. Please insert a "
                        "write protected AmigaDOS disk in the drive")) {
                complain(Aborted);
                return false;
            }
        }
        return true;
    }

    // Steps 8 to 10: the test disk, the motor, the index pulses.
    bool startDrive() {
        if (!prompt("Please insert a *write protected* disk in the drive that was ideally not written using this "
                    "tool.\r\nUse a disk that you don't mind being erased.\nThis disk must contain data/formatted as "
                    "an AmigaDOS disk")) {
            complain(Aborted);
            return false;
        }
        say("Enabling the drive (please listen and watch the drive)");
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

    // Step 11.
    bool measureDriveSpeed() {
        say("Measuring Drive RPM...");
        float rpm = 0;
        const LinkResult result = link_.measureRPM(rpm);
        if (result == LinkResult::NoDiskInDrive) {
            say("WARNING: Disk not detected in drive.");
            return true;
        }
        if (result != LinkResult::Ok) return linkFailed();
        say(printed("Drive RPM measured as %0.2f RPM\n", static_cast<double>(rpm)));
        if (rpm < ToleratedLow || rpm > ToleratedHigh) {
            for (const char* line : SpeedOutOfToleranceLines) complain(line);
            return false;
        }
        if (rpm < TunedLow || rpm > TunedHigh)
            for (const char* line : SpeedOutOfTuneLines) say(line);
        return true;
    }

    // Step 12: the type the board detects against the type its EEPROM sets.
    bool checkBoardType() {
        say("Checking board type...");
        bool detectedPlus = false;
        if (link_.checkBoardIsPlus(detectedPlus) != LinkResult::Ok)
            return linkFailed("Failed checking the board type.  Check firmware.");
        bool configuredPlus = false;
        if (link_.readPlusSetting(configuredPlus) != LinkResult::Ok)
            return linkFailed("Failed checking the board type setting.  Check firmware.");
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
        if (ask(mismatch + offer) && link_.writePlusSetting(detectedPlus) != LinkResult::Ok)
            return linkFailed("Failed setting the board type setting.  Check firmware.");
        return true;
    }

    // Steps 13 and 14: cylinder 0, then a long seek the user should hear; the motor goes off.
    bool testSeeking() {
        say("Asking the Arduino to find Track 0");
        const LinkResult found = link_.findTrack0();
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
        if (link_.selectTrack(SeekTestCylinder, 1) != LinkResult::Ok)
            return linkFailed(
                "There is also a strong possability that you may also need need to provide a seperate 5V power supply "
                "for this drive.");
        if (!ask("Could you hear the head moving quite a distance?")) {
            complain("As we successfully found track 0, please check the following PINS on the Arduino: 6, 7");
            complain(SeparatePowerSupply);
            return false;
        }
        if (link_.enableReading(false, false) != LinkResult::Ok) return linkFailed();
        return true;
    }

    bool diskChangeFailed() {
        complain("Disk change is NOT working correctly");
        complain("Please check the following pins on the Arduino: 10, 11");
        return false;
    }

    // Step 15: the user takes the disk out and puts it back, 30 seconds for each.
    bool testDiskChange() {
        link_.selectTrack(DiskChangeCylinder, 1);
        std::chrono::nanoseconds start = environment_.now();
        say("Testing Disk Change pin.");
        say("*** Please remove disk from drive *** (you have 30 seconds)");
        while (environment_.now() - start < DiskChangeTime) {
            environment_.wait(RemovalPoll);
            if (link_.checkForDisk() == LinkResult::NoDiskInDrive) break;
        }
        if (link_.diskPresent()) return diskChangeFailed();

        start = environment_.now();
        say("*** Please re-insert disk into drive *** (you have 30 seconds)");
        // The seeks refresh the disk-present state; they alternate so the head really moves.
        while (environment_.now() - start < DiskChangeTime) {
            environment_.wait(InsertionPoll);
            link_.selectTrack(DiskChangeOtherCylinder, 1);
            if (link_.diskPresent()) break;
            environment_.wait(InsertionPoll);
            link_.selectTrack(DiskChangeCylinder, 1);
            if (link_.diskPresent()) break;
        }
        if (!link_.diskPresent()) return diskChangeFailed();
        say("Disk change is working correctly");
        return true;
    }

    // Steps 16 and 17: motor on at cylinder 40, the density, the data line.
    bool prepareReading() {
        say("Starting drive, and seeking to track 40.");
        if (link_.enableReading(true, true) != LinkResult::Ok) return linkFailed();
        if (link_.selectTrack(ReadTestCylinder, 1) != LinkResult::Ok) return linkFailed();
        hd_ = false;
        bool highDensity = false;
        // A density check that fails is passed over: the disk is then taken as double density.
        if (from19_ && link_.checkDiskDensity(highDensity) == LinkResult::Ok) {
            hd_ = highDensity;
            say(hd_ ? "Disk inserted was detected as HIGH DENSITY" : "Disk inserted was detected as DOUBLE DENSITY");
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

    // The one place the diagnostic reads a track.
    LinkResult readTrack(uint8_t option) {
        return readCurrentTrack(link_, track_.data(), geometryFor(hd_).trackBytes, option);
    }

    // The one place it writes one: plain for the first two passes, precompensated for the others.
    LinkResult writeTrack(bool precomp) {
        if (precomp) return writeCurrentTrackPrecomp(link_, image_.data(), image_.size(), NotIndexAligned, true);
        return writeCurrentTrack(link_, image_.data(), image_.size(), NotIndexAligned);
    }

    SectorStore decodeTrack(int cylinder, DiskSurface side) const {
        SectorStore store;
        findSectors(track_.data(), hd_, cylinder, side, store, true);
        return store;
    }

    // Good sectors and sector numbers with a bad copy both count: the disk has data on this side.
    bool anySectors(const SectorStore& store) const {
        size_t found = store.good.size();
        for (int sector = 0; sector < geometryFor(hd_).sectorsPerTrack; ++sector)
            found += store.candidates[size_t(sector)].empty() ? 0 : 1;
        return found > 0;
    }

    bool goodSectorHoldsText(const SectorStore& store) const {
        return std::any_of(store.good.begin(), store.good.end(),
                           [&](const DecodedSector& sector) { return holdsText(sector.data, environment_.testText); });
    }

    bool candidateHoldsText(const SectorStore& store) const {
        for (int sector = 0; sector < geometryFor(hd_).sectorsPerTrack; ++sector)
            for (const DecodedSector& copy : store.candidates[size_t(sector)])
                if (holdsText(copy.data, environment_.testText)) return true;
        return false;
    }

    // Steps 18.3 and 19.2: up to ten reads of cylinder 40 on one side.
    bool readTestTrack(const ReadTestSide& test) {
        for (int read = 0; read < ReadsPerSide; ++read) {
            if (readTrack(ReadTestOption) != LinkResult::Ok) return linkFailed();
            if (anySectors(decodeTrack(ReadTestCylinder, test.side))) {
                say("Tracks found!");
                return true;
            }
            if (anySectors(decodeTrack(ReadTestCylinder, test.otherSide))) {
                say("Tracks found but on the wrong side.  Please check the following PINS on the Arduino: 9");
                return false;
            }
        }
        readFailed_ = true;
        complain(test.failedLine);
        return ask(test.continueQuestion);
    }

    // Steps 18 and 19.
    bool testReading() {
        if (link_.selectSurface(DiskSurface::Upper) != LinkResult::Ok) return linkFailed();
        say("Attempting to read a track from the UPPER side of the disk");
        try {
            track_.assign(HdTrackBytes, 0);
            image_.reserve(LeadInBytes + size_t(HdSectorsPerTrack) * MfmSectorBytes + RunOutBytes);
        } catch (const std::bad_alloc&) {
            complain("Error, out of memory");
            return false;
        }
        if (!readTestTrack(UpperReadTest)) return false;
        say("Attempting to read a track from the LOWER side of the disk");
        if (link_.selectSurface(DiskSurface::Lower) != LinkResult::Ok) return linkFailed();
        if (!readTestTrack(LowerReadTest)) return false;
        say(readFailed_ ? "Reading errors occured" : "Reading was successful!");
        if (link_.enableReading(false, false) != LinkResult::Ok) return linkFailed();
        return true;
    }

    // Step 20: a write-enabled disk, at cylinder 41.
    bool prepareWriting() {
        if (!ask("Would you like to test writing to a disk?  Please insert a WRITE ENABLED disk that you *do not mind* "
                 "being overwritten")) {
            complain(WriteTestAborted);
            return false;
        }
        for (;;) {
            const LinkResult enabled = link_.enableWriting(true);
            if (enabled == LinkResult::Ok) break;
            if (enabled != LinkResult::DiskWriteProtected) return linkFailed();
            if (!prompt("Please write-enable the disk and try again.")) {
                complain(WriteTestAborted);
                return false;
            }
        }
        if (from18_) {
            while (link_.checkIfWriteProtected() != LinkResult::Ok) {
                if (!prompt("Inserted disk is write protected. If it isn't, then check Arduino Pin A0. Please insert "
                            "a write *enabled* disk in the drive")) {
                    complain(Aborted);
                    return false;
                }
            }
        }
        if (link_.selectTrack(WriteTestCylinder, 1) != LinkResult::Ok) return linkFailed();
        return true;
    }

    void buildTrackImage(DiskSurface side) {
        const int sectors = geometryFor(hd_).sectorsPerTrack;
        image_.assign(LeadInBytes + size_t(sectors) * MfmSectorBytes + RunOutBytes, GapByte);
        const std::string& text = environment_.testText;
        std::array<uint8_t, SectorDataBytes> data{};
        uint8_t previousByte = 0;
        for (int sector = 0; sector < sectors; ++sector) {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(text[(i + size_t(sector)) % text.size()]);
            encodeSector(WriteTestCylinder, side, hd_, sector, data.data(),
                         image_.data() + LeadInBytes + size_t(sector) * MfmSectorBytes, previousByte);
        }
    }

    bool writeStepFailed() { return linkFailed("This can also be caused by insufficient power to the drive"); }

    // One pass of step 21; false only when the link failed (the sequence then ends).
    bool writeAndVerify(const WritePass& pass) {
        say(pass.message);
        if (link_.selectSurface(pass.side) != LinkResult::Ok) return linkFailed();
        buildTrackImage(pass.side);
        for (int attempt = 0; attempt < AttemptsPerPass; ++attempt) {
            if (link_.eraseTrack() != LinkResult::Ok) return writeStepFailed();
            if (readTrack(VerifyReadOption) != LinkResult::Ok) return writeStepFailed();
            // Test sectors still there after the erase would verify a write that never happened.
            eraseOk_ = !goodSectorHoldsText(decodeTrack(WriteTestCylinder, pass.side));
            if (!eraseOk_) continue;
            if (writeTrack(pass.precomp) != LinkResult::Ok) return writeStepFailed();
            if (readTrack(VerifyReadOption) != LinkResult::Ok) return writeStepFailed();
            const SectorStore store = decodeTrack(WriteTestCylinder, pass.side);
            if (goodSectorHoldsText(store)) {
                verified_ = true;
                return true;
            }
            // Once a pass has verified, later passes are not retried.
            if (verified_) return true;
            if (candidateHoldsText(store)) {
                verified_ = true;
                return true;
            }
        }
        return true;
    }

    // Steps 21 and 22.
    bool testWriting() {
        for (const WritePass& pass : WritePasses)
            if (!writeAndVerify(pass)) return false;
        track_ = {};
        image_ = {};
        const std::string chat = environment_.supportChat;
        if (!eraseOk_ || !verified_) {
            complain(!eraseOk_ ? "Unable to erase a track.  This could be for one of the following reasons:"
                               : "Unable to detect written track.  This could be for one of the following reasons:");
            for (const char* reason : WriteFailureReasons) complain(reason);
            if (readFailed_) complain(ReadingAlsoFailedReason);
            say("Please join my Discord server at " + chat);
            link_.enableWriting(false);
            return false;
        }
        if (readFailed_) {
            for (const char* line : HeadAlignmentLines) say(line);
            say("Please join my Discord server at " + chat);
            return false;
        }
        say("Hurray! Writing was successful.  Your Arduino is ready for use! - Send us a photo");
        say("or join my Discord server at " + chat);
        link_.enableWriting(false);
        return true;
    }

    ArduinoLink& link_;
    const std::wstring& portName_;
    const MessageCallback& message_;
    const QuestionCallback& question_;
    const DiagnosticEnvironment& environment_;
    bool from18_ = false;
    bool from19_ = false;
    bool hd_ = false;
    bool readFailed_ = false;
    bool verified_ = false;
    bool eraseOk_ = true;
    std::vector<uint8_t> track_;
    std::vector<uint8_t> image_;
};

}  // namespace

DiagnosticEnvironment diagnosticEnvironmentOfThisBuild() {
    DiagnosticEnvironment environment;
    environment.now = [] {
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
    if (!message || !question) return false;
    if (!environment.now || !environment.wait || !environment.latestFirmware || environment.testText.empty())
        return false;
    return DiagnosticRun(link, portName, message, question, environment).run();
}

}  // namespace Tarvelin
