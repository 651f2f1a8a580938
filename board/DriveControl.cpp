// Moving and querying the drive, and the board's built-in tests.
//
// Exchanges (PC bytes -> board bytes):
//   "+" / "-"            motor on / off                   -> "1"
//   "."                  rewind to cylinder 0              -> "1", "#" when track 0 is not found
//   "[" / "]"            upper / lower side                -> "1"
//   "=" d d (4+mode)     seek, firmware 1.8 and newer      -> "1" <present> <protected> | "2" | "0"
//   "#" d d              seek, older firmware              -> "1" | "2" | "0"
//   "~"                  write enable                      -> "1", "0" when write protected
//   "^"                  disk check                        -> "1" | "#", then "1" protected | "#" not
//   "T"                  density check                     -> "1", then "D" | "H" | "x" (no disk)
//   "P"                  spindle speed                     -> "1", then decimal text ending in "\n"
//   "D" / "H"            double / high density transfers  -> "1"
//   "X"                  erase the track under the head    -> "1", "N" | other, then "1" when done
//   "&" "3" / "4"        index / read-data pulse test      -> "1"
//   "&" "5"              transfer speed test               -> "1", then 11 blocks of bytes 0..255
//   "&" "6"              board type                        -> "1" PLUS | "0" Classic
//   "&" "1" / "2", "&"   CTS on / off, then acknowledge    -> "1", then one unexamined byte
// The seek digits are the cylinder in decimal ("%02i"); the flag byte is the value 4 + seekMode.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/TrackGeometry.h"
#include "board/ArduinoLink.h"

namespace Tarvelin {
namespace {

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// leadingNumber gives 0 for a reply without a number, so an unreadable speed falls below this
// limit as well.
constexpr float NoSpinBelowRpm = 10.0f;
constexpr size_t RpmTextCapacity = 10;  // positions 0..9 of an 11-byte buffer
constexpr int SpeedTestBlocks = 11;
constexpr size_t SpeedTestBlockSize = 256;
// Odd steps want the line high and even ones low, so ten steps test each level five times.
constexpr int CtsTestSteps = 10;

// The leading decimal number of the text; 0 when there is none.
float leadingNumber(const char* text, size_t length) {
    const char* first = text;
    const char* last = text + length;
    while (first < last && (*first == ' ' || *first == '\t' || *first == '\r')) ++first;
    // std::from_chars takes a minus sign but neither a plus sign nor leading blanks, so both are
    // stepped over first.
    if (first < last && *first == '+') ++first;
    float value = 0.0f;
    // Parsing stops at the first character that cannot belong to the number: " +299.8 x" gives
    // 299.8. A number out of float's range gives 0 too.
    if (std::from_chars(first, last, value).ec != std::errc()) return 0.0f;
    return value;
}

}  // namespace

// Each step sets lastCommand_ before it sends, so a failure is reported under the step that caused
// it. The side is not selected when the rewind fails.
LinkResult ArduinoLink::rewindAndSelectUpper() {
    lastCommand_ = LinkCommand::Rewind;
    // Starts at 0 because runCommand leaves it alone when sending or reading fails; such a failure
    // then keeps its own result. A "#" reaches this method as UnknownResponse and is recognised by
    // this byte.
    uint8_t reply = 0;
    if (LinkResult result = runCommand('.', 0, &reply); result != LinkResult::Ok)
        return storeResult(reply == '#' ? LinkResult::TrackZeroNotFound : result);
    lastCommand_ = LinkCommand::SelectSurface;
    return storeResult(runCommand('['));
}

// Without rewind the motor starts and no head movement or side selection is sent. When enable is
// false, rewind has no effect.
LinkResult ArduinoLink::enableReading(bool enable, bool rewind) {
    if (!enable) {
        lastCommand_ = LinkCommand::DisableMotor;
        return storeResult(runCommand('-'));
    }
    lastCommand_ = LinkCommand::EnableMotor;
    if (LinkResult result = runCommand('+'); result != LinkResult::Ok) return result;
    if (!rewind) return storeResult(LinkResult::Ok);
    return rewindAndSelectUpper();
}

// Switching on always ends at cylinder 0, upper side, so the track and side to be written must be
// selected afterwards. Switching off sends the same "-" as enableReading.
LinkResult ArduinoLink::enableWriting(bool enable) {
    if (!enable) {
        lastCommand_ = LinkCommand::DisableMotor;
        return storeResult(runCommand('-'));
    }
    lastCommand_ = LinkCommand::EnableWrite;
    // runCommand turns "0" into ErrorResponse, which for "~" means a protected disk. Time-outs and
    // send failures pass through unchanged.
    if (LinkResult result = runCommand('~'); result != LinkResult::Ok)
        return storeResult(result == LinkResult::ErrorResponse ? LinkResult::DiskWriteProtected : result);
    return rewindAndSelectUpper();
}

LinkResult ArduinoLink::findTrack0() {
    lastCommand_ = LinkCommand::Rewind;
    uint8_t reply = 0;
    LinkResult result = runCommand('.', 0, &reply);
    // lastResult keeps the board's raw answer; only the caller sees the meaning of "#".
    if (result != LinkResult::Ok && reply == '#') return LinkResult::TrackZeroNotFound;
    return result;
}

// The request is built here because runCommand sends at most one parameter byte. Cylinder 7 with
// the default seekMode goes out as "=", "0", "7" and the byte value 5; older firmware gets "#",
// "0", "7", and seekMode is not sent.
LinkResult ArduinoLink::selectTrack(int track, int seekMode) {
    lastCommand_ = LinkCommand::GotoTrack;
    // A negative cylinder would not fit the two digits either.
    if (track < 0 || track > HighestCylinder) return storeResult(LinkResult::TrackRangeError);

    const bool reportsDiskState = firmwareHas(firmwareInfo_, FirmwareGate::DiskStateChecks);
    // Room for two digits and the terminating zero that snprintf writes.
    char digits[3] = {};
    std::snprintf(digits, sizeof digits, "%02i", track);
    uint8_t request[4] = {static_cast<uint8_t>(reportsDiskState ? '=' : '#'), static_cast<uint8_t>(digits[0]),
                          static_cast<uint8_t>(digits[1]), static_cast<uint8_t>(4 + seekMode)};
    const size_t length = reportsDiskState ? 4 : 3;
    if (serial_.write(request, length) != length) return storeResult(LinkResult::SendFailed);

    uint8_t answer = 0;
    if (!readByte(answer)) return storeResult(LinkResult::ReadResponseFailed);
    switch (answer) {
        case '0': return storeResult(LinkResult::SeekFailed);
        // No state bytes follow this answer, so reading on would only run into the time-out.
        // diskPresent_ and writeProtected_ keep their earlier values.
        case '2': return storeResult(LinkResult::Ok);
        case '1': break;
        default: return storeResult(LinkResult::UnknownResponse);
    }
    if (reportsDiskState) {
        uint8_t present = 0, protectedState = 0;
        if (!readByte(present)) return storeResult(LinkResult::ReadResponseFailed);
        // An "x" brings no news about the disk, so the last known state stays. Any other byte
        // except "1" means no disk.
        if (present != 'x') diskPresent_ = present == '1';
        // This byte has to be taken even when no disk is present; left in the line, it would be
        // read as the answer to the next command.
        if (!readByte(protectedState)) return storeResult(LinkResult::ReadResponseFailed);
        writeProtected_ = protectedState == '1';
    }
    return storeResult(LinkResult::Ok);
}

LinkResult ArduinoLink::selectSurface(DiskSurface side) {
    lastCommand_ = LinkCommand::SelectSurface;
    return runCommand(side == DiskSurface::Upper ? '[' : ']');
}

LinkResult ArduinoLink::checkForDisk() {
    lastCommand_ = LinkCommand::CheckDiskInDrive;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::DiskStateChecks)) return storeResult(LinkResult::OldFirmware);

    uint8_t reply = 0;
    LinkResult result = runCommand('^', 0, &reply);
    // "#" is a regular answer here, but runCommand knows only "1" and "0" and calls it
    // UnknownResponse, so that result must pass on to the test of the byte itself.
    if (result != LinkResult::Ok && result != LinkResult::UnknownResponse) return result;
    if (reply == '#') {
        // No return yet: the protection byte follows a "#" as well and must be read. The stored
        // result survives until the end, where lastResult_ is returned.
        storeResult(LinkResult::NoDiskInDrive);
        diskPresent_ = false;
    } else if (reply == '1') {
        diskPresent_ = true;
    } else {
        return storeResult(LinkResult::ReadResponseFailed);
    }

    uint8_t protectedState = 0;
    if (!readByte(protectedState)) return storeResult(LinkResult::ReadResponseFailed);
    // A byte other than these two leaves the earlier protection state in place.
    if (protectedState == '1') writeProtected_ = true;
    else if (protectedState == '#') writeProtected_ = false;

    pause(1);
    return lastResult_;
}

LinkResult ArduinoLink::checkIfWriteProtected() {
    lastCommand_ = LinkCommand::CheckDiskWriteProtected;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::DiskStateChecks)) return storeResult(LinkResult::OldFirmware);
    LinkResult result = storeResult(checkForDisk());
    // A missing disk or a failed exchange takes precedence; protection is reported only when the
    // disk check itself succeeded.
    if (result == LinkResult::Ok && writeProtected_) return storeResult(LinkResult::DiskWriteProtected);
    return result;
}

// isHighDensity is written only for "D", "H" or a board without DensityDetect, so the caller
// should give it a value beforehand. isHD_ is not touched; it follows setDiskDensity.
LinkResult ArduinoLink::checkDiskDensity(bool& isHighDensity) {
    lastCommand_ = LinkCommand::CheckDensity;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::SpeedAndDensity)) return LinkResult::OldFirmware;
    // Such a board is not asked at all, and its disks count as double density.
    if (!firmwareInfo_.has(DensityDetect)) {
        isHighDensity = false;
        return LinkResult::Ok;
    }
    if (LinkResult result = runCommand('T'); result != LinkResult::Ok) return result;

    uint8_t density = 0;
    if (!readByte(density)) return storeResult(LinkResult::ReadResponseFailed);
    switch (density) {
        case 'D':
            diskPresent_ = true;
            isHighDensity = false;
            return storeResult(LinkResult::Ok);
        case 'H':
            diskPresent_ = true;
            isHighDensity = true;
            return storeResult(LinkResult::Ok);
        case 'x': return storeResult(LinkResult::NoDiskInDrive);
        default: return LinkResult::Ok;
    }
}

LinkResult ArduinoLink::setDiskDensity(bool hd) {
    lastCommand_ = LinkCommand::SetCapacity;
    LinkResult result = runCommand(hd ? 'H' : 'D');
    // Changes only after the board has confirmed, so isHD_ stays in step with the mode the board
    // last accepted.
    if (result == LinkResult::Ok) isHD_ = hd;
    return result;
}

LinkResult ArduinoLink::measureRPM(float& rpm) {
    lastCommand_ = LinkCommand::MeasureRPM;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::SpeedAndDensity)) return LinkResult::OldFirmware;
    if (LinkResult result = runCommand('P'); result != LinkResult::Ok) return result;

    // A read that brings nothing leaves a zero at its place, which ends the text there.
    char text[RpmTextCapacity + 1] = {};
    for (size_t i = 0; i < RpmTextCapacity; ++i) {
        uint8_t c = 0;
        if (serial_.read(&c, 1) != 1) continue;
        if (c == '\n') break;
        text[i] = static_cast<char>(c);
    }
    // The last of the 11 bytes is never written, so this search finds a zero even when all ten
    // positions are filled.
    size_t length = 0;
    while (text[length] != '\0') ++length;
    rpm = leadingNumber(text, length);
    // rpm still receives the low value. At normal speed lastResult_ is the Ok that runCommand
    // stored.
    if (rpm < NoSpinBelowRpm) storeResult(LinkResult::NoDiskInDrive);
    return lastResult_;
}

LinkResult ArduinoLink::eraseTrack() {
    lastCommand_ = LinkCommand::EraseTrack;
    return runErase('X');
}

// Up to three bytes are read: runCommand takes the acceptance, the next is checked only for "N",
// and the third tells whether the erase succeeded. Under the work time-outs each one-byte read may
// wait 2200 ms.
LinkResult ArduinoLink::runErase(uint8_t command) {
    if (LinkResult result = runCommand(command); result != LinkResult::Ok) return result;
    uint8_t reply = 0;
    if (!readByte(reply)) return storeResult(LinkResult::ReadResponseFailed);
    if (reply == 'N') return storeResult(LinkResult::DiskWriteProtected);
    if (!readByte(reply)) return storeResult(LinkResult::ReadResponseFailed);
    return storeResult(reply == '1' ? LinkResult::Ok : LinkResult::ErrorResponse);
}

LinkResult ArduinoLink::testIndexPulse() {
    lastCommand_ = LinkCommand::RunDiagnostics;
    return runCommand('&', '3');
}

LinkResult ArduinoLink::testDataPulse() {
    lastCommand_ = LinkCommand::RunDiagnostics;
    return runCommand('&', '4');
}

LinkResult ArduinoLink::checkBoardIsPlus(bool& isPlus) {
    lastCommand_ = LinkCommand::RunDiagnostics;
    uint8_t reply = 0;
    LinkResult result = runCommand('&', '6', &reply);
    // These are the three results for which a byte arrived. After a send or read failure reply is
    // still 0, which would pass for a PLUS board, so isPlus is left alone.
    if (result == LinkResult::Ok || result == LinkResult::ErrorResponse || result == LinkResult::UnknownResponse)
        isPlus = reply != '0';
    // "0" names the Classic board; it is an answer, not an error.
    if (result == LinkResult::ErrorResponse) return storeResult(LinkResult::Ok);
    return result;
}

LinkResult ArduinoLink::testSerialSpeed() {
    lastCommand_ = LinkCommand::RunDiagnostics;
    if (LinkResult result = runCommand('&', '5'); result != LinkResult::Ok) return result;

    // Set up after the command was accepted, so that answer still had the work time-outs. A block
    // of 256 bytes now gets 5 + 12 * 256 = 3077 ms, and the destructor restores the work time-outs
    // on return.
    ScopedTimeouts timeouts(*this, ScopedTimeouts::Reads::Stream);
    uint8_t block[SpeedTestBlockSize];
    for (int n = 0; n < SpeedTestBlocks; ++n) {
        bool intact = readExactly(block) == sizeof block;
        // Byte i must hold the value i, so a lost byte shows up as well as a damaged one: without
        // byte 5, position 5 holds 6.
        for (size_t i = 0; intact && i < sizeof block; ++i) intact = block[i] == static_cast<uint8_t>(i);
        if (!intact) {
            storeResult(LinkResult::SerialAdapterTooSlow);
            break;
        }
    }
    return lastResult_;
}

// The level alternates from step to step, so a line stuck low fails at step 1 and one stuck high
// at step 2. A failure closes the port, and the caller must open it again before further commands.
LinkResult ArduinoLink::testCTS() {
    for (int step = 1; step <= CtsTestSteps; ++step) {
        const bool wantHigh = step % 2 == 1;
        if (LinkResult result = runCommand('&', wantHigh ? '1' : '2'); result != LinkResult::Ok) {
            lastCommand_ = LinkCommand::RunDiagnostics;
            closePort();
            // Stored after closePort, whose motor-off command overwrites lastResult_. lastCommand_
            // can be set earlier because closePort puts it back.
            return storeResult(result);
        }
        pause(1);
        bool high = false;
        // A level that cannot be read counts as low and so fails a step that wants high.
        if (!serial_.isCTSHigh(high)) high = false;
        // Acknowledges the step to the board. Its reply is taken from the line, so the next step
        // does not read it as its own, but does not decide the test.
        runCommand('&');
        if (high != wantHigh) {
            closePort();
            return storeResult(LinkResult::CtsFault);
        }
        pause(1);
    }
    return LinkResult::Ok;
}

}  // namespace Tarvelin
