// Every whole job of the program against the faults of the virtual board that apply to it, as
// one table: each cell says what the job must end with (final text, exit code), what its file
// must hold afterwards, and how long the job may take at most, its time-outs plus slack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FakeCapsImage.h"
#include "imagefile/CapsLibrary.h"
#include "serial/FtdiLibrary.h"
#include "sim/VirtualBoard.h"
#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

const char* const SourceAdf = "dd-random.adf";
constexpr size_t DdTracks = 160;
constexpr int IpfCylinders = 4;  // the IPF jobs write only the image's few cylinders

enum class Job { AdfRead, AdfWriteVerify, ScpRead, ScpWrite, IpfWrite, Diagnostic, Settings };

// Something the test does to the board while the job runs: the user's hand.
enum class Hand { None, PullDiskAtCylinder2, ProtectAtCylinder2 };

// What the job's file must hold when it has ended.
enum class FileCheck {
    Untouched,      // the old file (or the image written) is byte for byte what it was
    WholeSource,    // a read: the whole source disk; a write: the disk reads back as the image
    FirstTracks,    // a read: exactly the first `tracks` tracks of the source
    AdfWithBlanks,  // an ADF read that accepted errors: the source's size, some sectors off
    Any,            // nothing is claimed
};

struct Cell {
    const char* name;
    Job job;
    std::function<void(sim::BoardConfig&)> fault;
    Hand hand;
    const char* finalText;  // found in the output, or empty
    int exitCode;
    FileCheck file;
    size_t tracks;            // FirstTracks: how many
    int limitSeconds;         // the job's time-outs plus slack
    const char* reason = "";  // the line after the final text (the link's reason), or empty
};

void none(sim::BoardConfig&) {}

sim::SectorFault sector(int cylinder, int head, int number, sim::SectorFault::Kind kind, int reads = 1) {
    return {cylinder, head, number, kind, reads};
}

// A text without the line ends that place it: on standard error it is a line of its own.
std::string bare(const char* text) {
    while (*text == '\r' || *text == '\n') ++text;
    return text;
}

// Texts of the program's endings.
const char* const ReadOk = "\rFile created successfully.";
const char* const ReadPartial = "\rFile created with partial success.";
const char* const ReadAborted = "\rFile aborted.";
const char* const ReadComms = "\rError communicating with the Arduino interface.";
const char* const ReadOldFirmware = "This requires firmware V1.8 or newer.";
const char* const WriteOk = "\nFile written to disk";
const char* const WriteComms = "\nError communicating with the Morvane interface.";
const char* const WriteProtected = "\nError, disk is write protected!";
const char* const WriteOldFirmware = "\nCannot write this file, you need to upgrade the firmware first.";
const char* const OpenFailed = "\rError opening COM port: ";
const char* const NoDisk = "No disk in drive";
const char* const TrackZero = "Arduino was unable to find track 0.";
const char* const ProtectedReason = "\nUnable to write to the disk.  The disk is write protected.";
const char* const SlowReason = "\nThe Arduino could not receive the data quick enough to write to disk.";
const char* const BadDataReason = "\nThe Arduino received bad data from the PC.";
const char* const FastReason = "\nThe Arduino received data faster than it could handle.";
const char* const SeekReason = "\nArduino reported an error seeking to a specific track.";
const char* const NoDiskReason = "\nNo disk in drive";
const char* const WriteAborted = "\nWriting aborted";

std::vector<Cell> cells() {
    using K = sim::SectorFault::Kind;
    auto silenceAfter = [](int64_t bytes) {
        return [bytes](sim::BoardConfig& c) { c.link.silenceAfterBytes = bytes; };
    };
    auto garbageEvery = [](int n) { return [n](sim::BoardConfig& c) { c.link.corruptEveryNth = n; }; };
    auto firmware = [](int major, int minor, int build) {
        return [=](sim::BoardConfig& c) {
            c.firmware.major = major;
            c.firmware.minor = minor;
            c.firmware.build = build;
        };
    };
    auto trackZeroMissing = [](sim::BoardConfig& c) { c.drive.trackZeroNotFound = true; };
    auto seekFailsFrom = [](int cylinder) {
        return [cylinder](sim::BoardConfig& c) { c.drive.seekFailCylinder = cylinder; };
    };
    auto writeStatus = [](char status) { return [status](sim::BoardConfig& c) { c.link.writeStatus = status; }; };
    auto rpm = [](double value) { return [value](sim::BoardConfig& c) { c.drive.rpm = value; }; };
    auto sectors = [](std::vector<sim::SectorFault> list) {
        return [list](sim::BoardConfig& c) { c.drive.sectors = list; };
    };
    auto noDisk = [](sim::BoardConfig& c) { c.drive.noDisk = true; };
    auto protectedDisk = [](sim::BoardConfig& c) { c.drive.writeProtected = true; };
    constexpr int Quick = 20;    // no time-out on the way
    constexpr int Stalled = 45;  // a few link time-outs of about 2 s each, with the retries
    constexpr int VerifyStalled = 100;

    return {
        // ADF read: 80 cylinders, the whole disk (the program always reads all of them).
        {"AdfReadClean", Job::AdfRead, none, Hand::None, ReadOk, 0, FileCheck::WholeSource, 0, Quick},
        {"AdfReadFlaky", Job::AdfRead, sectors({sector(1, 0, 4, K::Flaky, 3), sector(5, 1, 10, K::Flaky, 2)}),
         Hand::None, ReadOk, 0, FileCheck::WholeSource, 0, Quick},
        {"AdfReadBadSector", Job::AdfRead, sectors({sector(2, 1, 3, K::Bad)}), Hand::None, ReadAborted, 1,
         FileCheck::FirstTracks, 5, Quick},
        {"AdfReadMissingSector", Job::AdfRead, sectors({sector(1, 0, 0, K::Missing)}), Hand::None, ReadAborted, 1,
         FileCheck::FirstTracks, 2, Quick},
        {"AdfReadDiskPulled", Job::AdfRead, none, Hand::PullDiskAtCylinder2, ReadComms, 1, FileCheck::Any, 0, Stalled},
        {"AdfReadSilence", Job::AdfRead, silenceAfter(20000), Hand::None, ReadComms, 1, FileCheck::FirstTracks, 1,
         Stalled},
        {"AdfReadSilenceAtOpen", Job::AdfRead, silenceAfter(3), Hand::None, OpenFailed, 1, FileCheck::Untouched, 0,
         Stalled},
        {"AdfReadGarbage", Job::AdfRead, garbageEvery(997), Hand::None, ReadAborted, 1, FileCheck::Any, 0, Stalled},
        {"AdfReadOldFirmware", Job::AdfRead, firmware(1, 7, 0), Hand::None, ReadOk, 0, FileCheck::WholeSource, 0,
         Quick},
        {"AdfReadTrackZero", Job::AdfRead, trackZeroMissing, Hand::None, TrackZero, 1, FileCheck::Untouched, 0, Quick},
        {"AdfReadSeekFails", Job::AdfRead, seekFailsFrom(3), Hand::None, "Only 6 of 160 tracks were read.", 1,
         FileCheck::FirstTracks, 6, Quick},
        {"AdfReadSlowDrive", Job::AdfRead, rpm(290), Hand::None, ReadOk, 0, FileCheck::WholeSource, 0, Quick},
        {"AdfReadFastDrive", Job::AdfRead, rpm(310), Hand::None, ReadOk, 0, FileCheck::WholeSource, 0, Quick},
        {"AdfReadNoDisk", Job::AdfRead, noDisk, Hand::None, "Unable to work out the density of the disk inserted.", 1,
         FileCheck::Untouched, 0, Stalled},

        // ADF write with verify: the whole image onto a blank disk.
        {"AdfWriteClean", Job::AdfWriteVerify, none, Hand::None, WriteOk, 0, FileCheck::WholeSource, 0, Quick},
        {"AdfWriteFlakyVerify", Job::AdfWriteVerify, sectors({sector(3, 0, 6, K::Flaky, 1)}), Hand::None, WriteOk, 0,
         FileCheck::WholeSource, 0, Quick},
        {"AdfWriteProtected", Job::AdfWriteVerify, protectedDisk, Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, ProtectedReason},
        {"AdfWriteProtectMidJob", Job::AdfWriteVerify, none, Hand::ProtectAtCylinder2, WriteProtected, 1,
         FileCheck::Untouched, 0, Quick},
        {"AdfWriteNoDisk", Job::AdfWriteVerify, noDisk, Hand::None,
         "Unable to work out the density of the disk inserted.", 1, FileCheck::Untouched, 0, Stalled},
        // Without a disk the sensor reads "protected", so the next write is refused as such; a
        // disk pulled during a read-back makes its reads wait out their time-outs first.
        {"AdfWriteDiskPulled", Job::AdfWriteVerify, none, Hand::PullDiskAtCylinder2, WriteProtected, 1,
         FileCheck::Untouched, 0, VerifyStalled},
        // The write is taken, then its ten read-backs each wait out their time-outs (two "<"
        // and a discarding read, about 7 s) before the second attempt's write finds no answer.
        {"AdfWriteSilence", Job::AdfWriteVerify, silenceAfter(2000), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         VerifyStalled},
        {"AdfWriteGarbage", Job::AdfWriteVerify, garbageEvery(101), Hand::None, WriteAborted, 1, FileCheck::Untouched,
         0, Stalled},
        {"AdfWriteStatusX", Job::AdfWriteVerify, writeStatus('X'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, SlowReason},
        {"AdfWriteStatusY", Job::AdfWriteVerify, writeStatus('Y'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, BadDataReason},
        {"AdfWriteStatusZ", Job::AdfWriteVerify, writeStatus('Z'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, FastReason},
        {"AdfWriteTrackZero", Job::AdfWriteVerify, trackZeroMissing, Hand::None, TrackZero, 1, FileCheck::Untouched, 0,
         Quick},
        {"AdfWriteSeekFails", Job::AdfWriteVerify, seekFailsFrom(3), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, SeekReason},
        {"AdfWriteBadSector", Job::AdfWriteVerify, sectors({sector(2, 1, 7, K::Bad)}), Hand::None, WriteAborted, 1,
         FileCheck::Untouched, 0, Quick},
        {"AdfWriteSlowDrive", Job::AdfWriteVerify, rpm(295), Hand::None, WriteOk, 0, FileCheck::WholeSource, 0, Quick},

        // SCP read.
        {"ScpReadClean", Job::ScpRead, none, Hand::None, ReadOk, 0, FileCheck::Any, 0, Quick},
        {"ScpReadOldFirmware", Job::ScpRead, firmware(1, 7, 0), Hand::None, ReadOldFirmware, 1, FileCheck::Untouched, 0,
         Quick},
        {"ScpReadDiskPulled", Job::ScpRead, none, Hand::PullDiskAtCylinder2, ReadComms, 1, FileCheck::Any, 0, Stalled},
        {"ScpReadSilence", Job::ScpRead, silenceAfter(200000), Hand::None, ReadComms, 1, FileCheck::Any, 0, Stalled},
        {"ScpReadGarbage", Job::ScpRead, garbageEvery(4001), Hand::None, "", -2, FileCheck::Any, 0, Stalled},
        {"ScpReadSeekFails", Job::ScpRead, seekFailsFrom(3), Hand::None, "Only 6 of 160 tracks were read.", 1,
         FileCheck::Any, 0, Quick},
        {"ScpReadTrackZero", Job::ScpRead, trackZeroMissing, Hand::None, TrackZero, 1, FileCheck::Untouched, 0, Quick},

        {"ScpReadNoDisk", Job::ScpRead, noDisk, Hand::None, "Unable to work out the density of the disk inserted.", 1,
         FileCheck::Untouched, 0, Stalled},

        // SCP write: the flux of a few cylinders.
        {"ScpWriteClean", Job::ScpWrite, none, Hand::None, WriteOk, 0, FileCheck::WholeSource, 0, Quick},
        {"ScpWriteOldFirmware", Job::ScpWrite, firmware(1, 9, 17), Hand::None, WriteOldFirmware, 1,
         FileCheck::Untouched, 0, Quick},
        {"ScpWriteProtected", Job::ScpWrite, protectedDisk, Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         ProtectedReason},
        {"ScpWriteStatusX", Job::ScpWrite, writeStatus('X'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         SlowReason},
        {"ScpWriteStatusY", Job::ScpWrite, writeStatus('Y'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         BadDataReason},
        {"ScpWriteStatusZ", Job::ScpWrite, writeStatus('Z'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         FastReason},
        {"ScpWriteSilence", Job::ScpWrite, silenceAfter(60), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Stalled},
        {"ScpWriteNoDisk", Job::ScpWrite, noDisk, Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Stalled,
         NoDiskReason},
        {"ScpWriteDiskPulled", Job::ScpWrite, none, Hand::PullDiskAtCylinder2, WriteComms, 1, FileCheck::Untouched, 0,
         Stalled, ProtectedReason},
        {"ScpWriteSeekFails", Job::ScpWrite, seekFailsFrom(2), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, SeekReason},

        // IPF write through the fake CAPS library.
        {"IpfWriteClean", Job::IpfWrite, none, Hand::None, WriteOk, 0, FileCheck::WholeSource, 0, Quick},
        {"IpfWriteOldFirmware", Job::IpfWrite, firmware(1, 8, 0), Hand::None, WriteOldFirmware, 1, FileCheck::Untouched,
         0, Quick},
        {"IpfWriteProtected", Job::IpfWrite, protectedDisk, Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         ProtectedReason},
        {"IpfWriteStatusX", Job::IpfWrite, writeStatus('X'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         SlowReason},
        {"IpfWriteStatusZ", Job::IpfWrite, writeStatus('Z'), Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Quick,
         FastReason},
        {"IpfWriteSilence", Job::IpfWrite, silenceAfter(60), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Stalled},
        {"IpfWriteNoDisk", Job::IpfWrite, noDisk, Hand::None, WriteComms, 1, FileCheck::Untouched, 0, Stalled,
         NoDiskReason},
        {"IpfWriteSeekFails", Job::IpfWrite, seekFailsFrom(2), Hand::None, WriteComms, 1, FileCheck::Untouched, 0,
         Quick, SeekReason},

        // Diagnostic and settings, which end on their own whatever the board does.
        {"DiagnosticClean", Job::Diagnostic, none, Hand::None, "Hurray! Writing was successful.", 0, FileCheck::Any, 0,
         Quick},
        {"DiagnosticTrackZero", Job::Diagnostic, trackZeroMissing, Hand::None,
         "DIAGNOSTICS FAILED: Unable to find track 0", 1, FileCheck::Any, 0, Quick},
        {"DiagnosticSeekFails", Job::Diagnostic, seekFailsFrom(-1), Hand::None, "DIAGNOSTICS FAILED: ", 1,
         FileCheck::Any, 0, Stalled},
        {"DiagnosticWriteStatusY", Job::Diagnostic, writeStatus('Y'), Hand::None,
         "DIAGNOSTICS FAILED: The Arduino received bad data from the PC.", 1, FileCheck::Any, 0, Quick},
        {"DiagnosticGarbage", Job::Diagnostic, garbageEvery(50), Hand::None, "DIAGNOSTICS FAILED: Diagnostics failed.",
         1, FileCheck::Any, 0, Quick},
        {"DiagnosticSilence", Job::Diagnostic, silenceAfter(3), Hand::None,
         "DIAGNOSTICS FAILED: An unknown error occured attempting to open access", 1, FileCheck::Any, 0, Stalled},
        // Firmware without the disk check: the disk-change test waits out its two 30-second
        // chances for the user.
        {"DiagnosticOldFirmware", Job::Diagnostic, firmware(1, 7, 0), Hand::None,
         "DIAGNOSTICS FAILED: Disk change is NOT working correctly", 1, FileCheck::Any, 0, 75},
        {"DiagnosticNoDisk", Job::Diagnostic, noDisk, Hand::None, "DIAGNOSTICS FAILED: Diagnostics aborted", 1,
         FileCheck::Any, 0, Quick},
        {"SettingsClean", Job::Settings, none, Hand::None, "[ ] PLUS", 0, FileCheck::Any, 0, Quick},
        {"SettingsOldFirmware", Job::Settings, firmware(1, 8, 0), Hand::None, "This feature requires firmware V1.9", 1,
         FileCheck::Any, 0, Quick},
        {"SettingsSilence", Job::Settings, silenceAfter(3), Hand::None, "Unable to connect to device: \n", 1,
         FileCheck::Any, 0, Stalled},
        {"SettingsGarbage", Job::Settings, garbageEvery(2), Hand::None, "Unable to connect to device: \n", 1,
         FileCheck::Any, 0, Stalled},
    };
}

bool isRead(Job job) { return job == Job::AdfRead || job == Job::ScpRead; }
bool isWrite(Job job) { return job == Job::AdfWriteVerify || job == Job::ScpWrite || job == Job::IpfWrite; }

// Tracks an SCP file holds: the entries of its track table that point somewhere.
size_t scpTracksIn(const Bytes& scp) {
    size_t tracks = 0;
    for (size_t at = 0x10; at + 4 <= scp.size() && at < 0x10 + 168 * 4; at += 4)
        tracks += scp[at] || scp[at + 1] || scp[at + 2] || scp[at + 3];
    return tracks;
}

// The SCP image of the source disk's first few cylinders, as the virtual board saves it.
bool writeSourceScp(const std::filesystem::path& path, int cylinders) {
    sim::VirtualBoard source;
    if (!source.loadAdf((Fixtures / SourceAdf).string())) return false;
    for (int cylinder = cylinders; cylinder < 84; ++cylinder)
        for (int head = 0; head < 2; ++head) source.setTrack(cylinder, head, std::vector<uint32_t>{});
    return source.saveScp(path.string());
}

// The diagnostic with its answers in standard input (Y to every question), and the disk
// swapped when it asks for that, as a user does.
ProgramRun runDiagnostic(ProgramOptions options) {
    options.input = std::string(16, 'Y');
    return runProgram(Program, {"FTDI:SIM (Virtual board)", "DIAGNOSTIC"}, options);
}

// One revolution of random intervals (4 to 8 us), which holds no sector.
std::vector<uint32_t> noiseFlux(uint32_t seed) {
    std::vector<uint32_t> flux;
    uint32_t state = seed * 2654435761u + 1;
    for (uint64_t total = 0; total < 195'000'000;) {
        state = state * 1103515245u + 12345u;
        flux.push_back(4000 + (state >> 8) % 4000);
        total += flux.back();
    }
    return flux;
}

void PrintTo(const Cell& cell, std::ostream* out) { *out << cell.name; }

class FaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, EndsInTimeWithItsResultAndAnHonestFile) {
    const Cell& cell = GetParam();
    TempDir dir;
    sim::VirtualBoard board;
    if (cell.job == Job::AdfWriteVerify) {
        board.loadBlank(false);
    } else {
        ASSERT_TRUE(board.loadAdf((Fixtures / SourceAdf).string()));
        // The flux images cover only the first cylinders: noise there, so only a write that
        // brought them back lets the disk read as the source.
        if (cell.job == Job::ScpWrite || cell.job == Job::IpfWrite)
            for (int cylinder = 0; cylinder < IpfCylinders; ++cylinder)
                for (int head = 0; head < 2; ++head) board.setTrack(cylinder, head, noiseFlux(cylinder * 2 + head));
    }
    sim::BoardConfig config = board.config();
    if (cell.job == Job::Diagnostic) {
        // A write-protected disk first, taken out when the program waits for that and put back
        // write enabled.
        config.firmware.commaSeparator = true;
        config.drive.writeProtected = true;
        config.drive.swap.afterSeconds = 0.3;
        config.drive.swap.backWritable = true;
    }
    cell.fault(config);
    board.setConfig(config);
    ASSERT_TRUE(board.start());

    ProgramOptions options;
    // The diagnostic reaches the board through the fake D2XX library, which carries the CTS
    // line that a pseudo-terminal lacks.
    writeBytes(dir / "devices", [&] {
        const std::string line = "4036001\t0\tSIM\tVirtual board\t" + board.devicePath() + "\n";
        return Bytes(line.begin(), line.end());
    }());
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS},
                           {FtdiLibrary::LibraryOverrideVariable, MORVANE_FAKE_D2XX},
                           {"MORVANE_FAKE_D2XX_DEVICES", (dir / "devices").string()},
                           {"MORVANE_FAKE_D2XX_CTS", "wire"}};
    options.workingDirectory = dir.path().string();
    options.timeoutSeconds = 120;
    std::vector<std::string> arguments;
    std::filesystem::path file;
    switch (cell.job) {
        case Job::AdfRead:
            file = dir / "disk.adf";
            arguments = {file.string()};
            break;
        case Job::ScpRead:
            file = dir / "disk.scp";
            arguments = {file.string()};
            break;
        case Job::AdfWriteVerify:
            file = dir / "image.adf";
            writeBytes(file, bytesOf(Fixtures / SourceAdf));
            arguments = {file.string(), "WRITE", "VERIFY"};
            break;
        case Job::ScpWrite:
            file = dir / "image.scp";
            ASSERT_TRUE(writeSourceScp(file, IpfCylinders));
            arguments = {file.string(), "WRITE"};
            break;
        case Job::IpfWrite: {
            file = dir / "image.ipf";
            fakecaps::Image image;
            image.highestCylinder = IpfCylinders - 1;
            image.adfPath = (Fixtures / SourceAdf).string();
            image.adfOverlap = 1000;
            ASSERT_TRUE(image.writeTo(file.string()));
            arguments = {file.string(), "WRITE"};
            break;
        }
        case Job::Diagnostic: arguments = {"DIAGNOSTIC"}; break;
        case Job::Settings: arguments = {"SETTINGS"}; break;
    }
    // A read's file is there before the job: it must survive a job that read nothing.
    const Bytes before = isRead(cell.job) ? oldImage() : (file.empty() ? Bytes{} : bytesOf(file));
    if (isRead(cell.job)) writeBytes(file, before);

    std::atomic<bool> running{true};
    std::thread hand([&] {
        if (cell.hand == Hand::None) return;
        while (running && board.drive().cylinder < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!running) return;
        if (cell.hand == Hand::PullDiskAtCylinder2) board.removeDisk();
        if (cell.hand == Hand::ProtectAtCylinder2) board.setWriteProtected(true);
    });
    const Clock::time_point start = Clock::now();
    const ProgramRun run = cell.job == Job::Diagnostic ? runDiagnostic(options) : runOnBoard(board, arguments, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    running = false;
    hand.join();
    if (getenv("MORVANE_FAULTS_SHOW"))
        std::printf("[%s] %.1f s exit %d\n%s\n", cell.name, seconds, run.exitCode, tailOf(run.output).c_str());

    EXPECT_LE(seconds, cell.limitSeconds) << "the job outlived its time-outs";
    EXPECT_NE(run.exitCode, -1) << "the program did not end by itself";
    if (cell.exitCode != -2) {
        EXPECT_EQ(run.exitCode, cell.exitCode) << tailOf(run.output);
    }
    // The lines of a job that could not do its work go to standard error, each a line of its own.
    const std::string said = run.output + run.errors;
    const size_t final = *cell.finalText ? said.find(bare(cell.finalText)) : 0;
    EXPECT_NE(final, std::string::npos) << tailOf(run.output) << run.errors;
    if (*cell.reason && final != std::string::npos) {
        EXPECT_NE(said.find(bare(cell.reason), final), std::string::npos) << tailOf(run.output) << run.errors;
    }
    // Only a job that ends well may say so.
    const bool saysSuccess = run.output.find(ReadOk) != std::string::npos ||
                             run.output.find(std::string(WriteOk) + "    ") != std::string::npos;
    if (isRead(cell.job) || isWrite(cell.job)) {
        EXPECT_EQ(saysSuccess, run.exitCode == 0) << tailOf(run.output);
    }

    const Bytes after = file.empty() ? Bytes{} : bytesOf(file);
    switch (cell.file) {
        case FileCheck::Untouched: EXPECT_TRUE(after == before) << "the file changed"; break;
        case FileCheck::FirstTracks: EXPECT_TRUE(after == firstTracksOf(SourceAdf, cell.tracks)); break;
        case FileCheck::AdfWithBlanks: EXPECT_EQ(after.size(), DdTracks * DdTrackData); break;
        case FileCheck::WholeSource:
            if (cell.job == Job::AdfRead) {
                EXPECT_TRUE(after == bytesOf(Fixtures / SourceAdf)) << "the file is not the disk";
            } else {
                // What was written reads back, on a healthy drive, as the image.
                EXPECT_TRUE(after == before);
                board.setConfig(sim::BoardConfig{});
                const ProgramRun back = runOnBoard(board, {(dir / "back.adf").string()}, options);
                EXPECT_EQ(back.exitCode, 0) << tailOf(back.output);
                EXPECT_TRUE(bytesOf(dir / "back.adf") == bytesOf(Fixtures / SourceAdf))
                    << "the disk does not hold the image";
            }
            break;
        case FileCheck::Any: break;
    }
    if (cell.job == Job::AdfRead && run.exitCode == 0) {
        EXPECT_TRUE(after == bytesOf(Fixtures / SourceAdf)) << "a read said success with the wrong content";
    }
    // A read either completes its file, keeps the old one, or holds whole tracks read so far.
    if (cell.job == Job::AdfRead && after != before) {
        EXPECT_EQ(after.size() % DdTrackData, 0u);
    }
    if (cell.job == Job::ScpRead && run.exitCode == 0) {
        EXPECT_EQ(scpTracksIn(after), DdTracks);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvelin
