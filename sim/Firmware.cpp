/*
 * Plays the board's end of the serial link: it takes command bytes from the line, acts on the
 * simulated drive and sends the answers the PC expects. run() loops until the line stops; for each
 * command it moves a pending disk swap on, refreshes config_, sets the line's faults, lets serve()
 * dispatch the byte and then applies the disk-removal faults. The drive and disk live in
 * BoardState, shared under its mutex with other threads, while config_ is this thread's own copy.
 * Time is mostly simulated: commands add nanoseconds to the drive's clock through advance().
 */
#include "sim/Firmware.h"
#include "sim/SectorFaults.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sim/Eeprom.h"

namespace sim {

namespace {

constexpr int ParamTimeoutMs = 2000;
// These costs are added to the drive's clock; nothing sleeps for them unless the realtime setting
// is on.
constexpr double CommandNs = 100'000;  // what the board spends on a simple command
constexpr double StepNs = 3'000'000;
constexpr double SettleNs = 15'000'000;

}  // namespace

Firmware::Firmware(Line& line, BoardState& state) : line_(line), state_(state) {}

void Firmware::run() {
    uint8_t command = 0;
    auto wallStart = std::chrono::steady_clock::now();
    while (line_.readByte(command) == Line::Read::Byte) {
        // Comes before the snapshot, so that a swap finishing now, with its change to write
        // protection, is already in the config_ this command sees.
        advanceSwap(command);
        // One copy per command: config_ can be read without the lock, and a setting changed by
        // another thread reaches it with the next command. One-shot faults must be switched off in
        // state_.config, because config_ is overwritten here.
        config_ = state_.snapshot();
        LineFaults lf;
        lf.silenceAfterBytes = config_.link.silenceAfterBytes;
        lf.corruptEveryNth = config_.link.corruptEveryNth;
        lf.realtime = config_.realtime;
        line_.setFaults(lf);
        const int64_t hangsAfter = config_.link.silenceAfterCommands;
        bool hung = false;
        // With a limit of 3, three commands are answered and the fourth is swallowed. A swallowed
        // command does not consume its parameters, so those bytes come round this loop as commands
        // and are counted too.
        if (hangsAfter >= 0) {
            std::lock_guard lock(state_.mutex);
            hung = state_.commandsServed >= uint64_t(hangsAfter);
        }
        if (!config_.link.silent && !hung) serve(command);
        double clock;
        {
            std::lock_guard lock(state_.mutex);
            ++state_.commandsServed;
            DriveFaults& df = state_.config.drive;
            // Checked after the command has been served and counted, so with a value of 5 the
            // fifth command still finds the disk and the sixth does not. Setting the field to -1
            // keeps a disk put back later from being pulled again.
            if (df.removeDiskAfterCommands >= 0 && state_.commandsServed >= uint64_t(df.removeDiskAfterCommands)) {
                state_.drive.diskInserted = false;
                df.removeDiskAfterCommands = -1;
            }
            clock = state_.drive.clockNs;
        }
        checkRemoval();
        // The drive's clock is the time due since run() began. If the real work took longer than
        // the simulated time, the moment has passed and there is no wait.
        if (config_.realtime)
            std::this_thread::sleep_until(wallStart + std::chrono::nanoseconds(int64_t(clock)));
    }
}

void Firmware::serve(uint8_t command) {
    const FirmwareSpec& fw = config_.firmware;
    // Set by the "&1" and "&2" tests. It is cleared by whatever comes next, and a byte other than
    // "&" is then served normally. Without it the confirming "&" would go to diagnostics(), which
    // waits 50 ms for a digit before answering.
    if (ctsAckPending_) {
        ctsAckPending_ = false;
        // The PC has read the CTS level and confirms with "&" alone.
        if (command == '&') {
            line_.sendByte('1');
            return;
        }
    }
    advance(CommandNs);
    // Sends the "0" itself when the firmware is too old, so a case only has to skip its work. A
    // command therefore gets one refusal, and its parameters stay unread on the line.
    auto needs = [&](int ma, int mi, int bu = 0) {
        if (fw.atLeast(ma, mi, bu)) return true;
        refuse();
        return false;
    };
    switch (command) {
    case '?': answerVersion(); break;
    case '@': if (needs(1, 9)) answerFeatures(); break;
    case 'x':  // stop of a stream that is not running
    case 'R':  // part of the synchronisation burst; no answer of its own
        break;
    case '+':
    case '-': {
        std::lock_guard lock(state_.mutex);
        state_.drive.motorOn = command == '+';
        line_.sendByte('1');
        break;
    }
    case '.': rewind(); break;
    case '[':
    case ']': {
        std::lock_guard lock(state_.mutex);
        state_.drive.head = command == '[' ? 1 : 0;
        line_.sendByte('1');
        break;
    }
    case '#': seek(false); break;
    case '=': if (needs(1, 8)) seek(true); break;
    case '~': {
        // No disk counts as write protected, so enabling writes on an empty drive answers "0" and
        // leaves writing off.
        std::lock_guard lock(state_.mutex);
        bool ok = !state_.writeProtectedLocked();
        state_.drive.writeEnabled = ok;
        line_.sendByte(ok ? '1' : '0');
        break;
    }
    case '^': if (needs(1, 8)) checkDisk(); break;
    case 'T': if (needs(1, 9)) checkDensity(); break;
    case 'P': if (needs(1, 9)) measureSpeed(); break;
    case 'D':
    case 'H': {
        // "D" works on every firmware version, "H" only from 1.9 on. The check comes before the
        // lock, so a refusal is sent without holding it.
        if (command == 'H' && !needs(1, 9)) break;
        std::lock_guard lock(state_.mutex);
        state_.drive.highDensity = command == 'H';
        line_.sendByte('1');
        break;
    }
    case 'X': erase(false); break;
    case 'w': if (needs(1, 9, 18)) erase(true); break;
    case '&': diagnostics(); break;
    case 'E': if (needs(1, 9)) eepromRead(); break;
    case 'e': if (needs(1, 9)) eepromWrite(); break;
    case '<': readTrack(); break;
    case '{': {
        bool hd;
        {
            std::lock_guard lock(state_.mutex);
            hd = state_.drive.highDensity;
        }
        // Double density streams from version 1.8 on, high density from 1.9.
        if (needs(1, hd ? 9 : 8)) stream(false);
        break;
    }
    case 'F':
        // Version and feature bit must both be there, and either one missing gives the same "0".
        if (!fw.atLeast(1, 9) || !(features() & FirmwareSpec::HighAccuracyScp)) {
            refuse();
            break;
        }
        stream(true);
        break;
    case '>': {
        bool hd;
        {
            std::lock_guard lock(state_.mutex);
            hd = state_.drive.highDensity;
        }
        if (!hd || needs(1, 9)) writeTrack(false);
        break;
    }
    case '}': if (needs(1, 8)) writeTrack(true); break;
    case 'W': if (needs(1, 9, 21)) writeFlux(); break;
    default:
        // Printable bytes the firmware does not know get "0"; anything else is line noise.
        if (command > 0x20 && command < 0x7F) refuse();
        break;
    }
}

// ---- identification ----

void Firmware::answerVersion() {
    const LinkFaults& link = config_.link;
    if (link.streamGarbage) {
        // A board at the wrong speed: strays until the PC says something else.
        uint8_t stray[64];
        // Bit 7 is set in every stray byte, so none of them can pass for an ASCII character of a
        // version reply.
        for (int i = 0; i < 64; ++i) stray[i] = uint8_t(0x80 | (i * 37));
        while (!line_.inputWaiting() && line_.send(stray, sizeof stray)) {
        }
        return;
    }
    // The leading "1" is the acknowledgement; version 1.9 makes the reply "1V1.9". Major and minor
    // are one character each, so they must lie between 0 and 9.
    std::string reply = link.noiseBeforeVersion + "1";
    if (!link.versionOverride.empty()) {
        reply += link.versionOverride;
    } else {
        const FirmwareSpec& fw = config_.firmware;
        reply += 'V';
        reply += char('0' + fw.major);
        reply += fw.commaSeparator ? ',' : '.';
        reply += char('0' + fw.minor);
    }
    line_.send(reply);
}

uint8_t Firmware::features() {
    const FirmwareSpec& fw = config_.firmware;
    // Either the configured bits exactly as they stand, or those bits adjusted by the EEPROM
    // markers. The second path takes the mutex, which is not recursive, so callers must not hold
    // it.
    if (!fw.featuresFollowEeprom) return fw.features;
    std::lock_guard lock(state_.mutex);
    return featuresFromEeprom(fw.features, state_.eeprom);
}

void Firmware::answerFeatures() {
    const FirmwareSpec& fw = config_.firmware;
    uint8_t reply[4] = {'1', features(), fw.spare, uint8_t(fw.build)};
    // The acknowledgement is sent in any case; the setting, held to 0 to 3, says how many bytes
    // follow it. A value of 1 sends "1" and the feature byte, without the spare byte and the build
    // number.
    int extra = fw.featureReplyBytes < 0 ? 0 : (fw.featureReplyBytes > 3 ? 3 : fw.featureReplyBytes);
    line_.send(reply, size_t(1 + extra));
}

void Firmware::refuse() { line_.sendByte('0'); }

// ---- drive control ----

void Firmware::rewind() {
    // The search costs 80 steps, 240 ms of drive time, and the cylinder stays where it was.
    if (config_.drive.trackZeroNotFound) {
        advance(80 * StepNs);
        line_.sendByte('#');
        return;
    }
    int from;
    {
        std::lock_guard lock(state_.mutex);
        from = state_.drive.cylinder;
        state_.drive.cylinder = 0;
    }
    // From cylinder 40 this is 40 x 3 ms + 15 ms = 135 ms.
    advance(from * StepNs + SettleNs);
    line_.sendByte('1');
}

// Serves "#" (two digits) and "=" (two digits and a flag byte). A parameter that does not arrive
// within the time-out ends the command with no answer at all, while a bad digit or an unreachable
// cylinder is refused with "0". The head has already moved in the state before the travel time is
// added and the reply goes out.
void Firmware::seek(bool withStatus) {
    // "#" sends no flag, so it keeps this default: bit 0 is clear and no settling time is added.
    uint8_t d1, d2, flag = 4;
    if (!param(d1) || !param(d2) || (withStatus && !param(flag))) return;
    if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return refuse();
    int cylinder = (d1 - '0') * 10 + (d2 - '0');
    int fail = config_.drive.seekFailCylinder;
    // Two digits reach 99, so 84 to 99 are refused here; this also keeps trackNumber() inside the
    // track arrays. The fault value -1 fails every seek, and the default -2 matches no cylinder.
    if (cylinder >= Cylinders || fail == -1 || fail == cylinder) return refuse();
    int from;
    {
        std::lock_guard lock(state_.mutex);
        from = state_.drive.cylinder;
        state_.drive.cylinder = cylinder;
    }
    // Asked for after the lock above has been released, since features() may take it again. Slow
    // seeking doubles the step time: 10 cylinders with settling take 10 x 3 x 2 + 15 = 75 ms
    // instead of 45.
    bool slow = features() & FirmwareSpec::SlowSeeking;
    // Flag bit 0 clear: a quick move that does not wait for the head to settle.
    advance(std::abs(cylinder - from) * StepNs * (slow ? 2 : 1) + ((flag & 1) ? SettleNs : 0));
    if (!withStatus) {
        line_.sendByte('1');
        return;
    }
    // Flag bit 2 asks for the disk-state bytes.
    if (!(flag & 4)) {
        line_.sendByte('2');
        return;
    }
    // Acknowledgement, disk present, write protected. An empty drive gives "101", because without
    // a disk the drive counts as protected.
    uint8_t reply[3] = {'1', 'x', '0'};
    {
        std::lock_guard lock(state_.mutex);
        if (!config_.seekReportsUnknownDisk) reply[1] = state_.diskPresentLocked() ? '1' : '0';
        reply[2] = state_.writeProtectedLocked() ? '1' : '0';
    }
    line_.send(reply, 3);
}

void Firmware::checkDisk() {
    uint8_t reply[2];
    {
        std::lock_guard lock(state_.mutex);
        // Unlike "=", this answer says no with "#". An empty drive replies "#1": no disk, and
        // write protected.
        reply[0] = state_.diskPresentLocked() ? '1' : '#';
        reply[1] = state_.writeProtectedLocked() ? '1' : '#';
    }
    line_.send(reply, 2);
}

void Firmware::checkDensity() {
    // "D" stands unless something overrides it: "x" without a disk, "H" for high-density media.
    // The AllDD marker in the EEPROM makes high-density media report "D" as well.
    uint8_t reply[2] = {'1', 'D'};
    {
        std::lock_guard lock(state_.mutex);
        if (!state_.diskPresentLocked())
            reply[1] = 'x';
        else if (state_.disk.highDensity && !eepromSettingOn(state_.eeprom, EepromSetting::AllDD))
            reply[1] = 'H';
    }
    // One revolution passes, 200 ms at 300 RPM; a speed of 1 or less counts as 300, so the
    // division is never by 0.
    advance(60e9 / (config_.drive.rpm > 1 ? config_.drive.rpm : 300));
    line_.send(reply, 2);
}

void Firmware::measureSpeed() {
    double rpm = config_.drive.rpm;
    if (config_.drive.rpmJitter > 0)
        rpm += std::uniform_real_distribution<double>(-config_.drive.rpmJitter, config_.drive.rpmJitter)(rng_);
    // Without index pulses there is nothing to time, so the reply becomes "10.00": the
    // acknowledgement, then a speed of 0.00. At 300 RPM it is "1300.00".
    if (!diskPresent() || config_.drive.indexMissing) rpm = 0;
    advance(2 * 60e9 / (config_.drive.rpm > 1 ? config_.drive.rpm : 300));
    char text[32];
    std::snprintf(text, sizeof text, "1%.2f\n", rpm);
    line_.send(text);
}

void Firmware::erase(bool fluxErase) {
    (void)fluxErase;  // both erase one whole revolution with the write gate open and no flux
    // The PC gets three bytes in turn: "1" for the command, "Y" or "N" for whether erasing may go
    // ahead, and "1" once the revolution is over. After "N" no third byte follows.
    line_.sendByte('1');
    {
        std::lock_guard lock(state_.mutex);
        if (state_.writeProtectedLocked()) {
            line_.sendByte('N');
            return;
        }
        int stuck = config_.drive.unerasableCylinder;
        // A head that does not erase: the board cannot tell, it answers as if it had.
        const int t = trackNumber();
        // A stored fault can keep the track's old flux, depending on how many writes the track has
        // had so far. This is looked up under the same lock as the erase, so position, count and
        // flux belong together.
        const bool kept = storedFaultKeepsTrack(state_.config.drive.stored, t, state_.writesOfTrack[size_t(t)]);
        if (stuck != -1 && stuck != state_.drive.cylinder && !kept) state_.disk.tracks[size_t(t)].flux.clear();
    }
    line_.sendByte('Y');
    // Outside the block above, because advance() takes the mutex itself.
    advance(60e9 / (config_.drive.rpm > 1 ? config_.drive.rpm : 300));
    line_.sendByte('1');
}

// ---- diagnostics ----

void Firmware::diagnostics() {
    uint8_t sub = 0;
    // "&" alone is an acknowledgement; "&" with a digit is a test. A short wait tells them apart.
    Line::Read r = line_.readByte(sub, 50);
    if (r == Line::Read::Stopped) return;
    if (r == Line::Read::Timeout) {
        line_.sendByte('1');
        return;
    }
    // A byte that is no test number gets "0" for the "&" and is then served as a command of its
    // own: "&?" answers "0" followed by the version.
    if (sub < '1' || sub > '6') {
        refuse();
        serve(sub);
        return;
    }
    diagnosticSub(sub);
}

void Firmware::diagnosticSub(uint8_t sub) {
    switch (sub) {
    case '1':
    case '2': {
        std::lock_guard lock(state_.mutex);
        // With the CTS fault the line stays low, yet the test still answers "1"; the PC can notice
        // only by reading the line. The next "&" is then taken as its confirmation.
        state_.ctsHigh = sub == '1' && !config_.link.ctsFault;
        ctsAckPending_ = true;
        line_.sendByte('1');
        break;
    }
    case '3': line_.sendByte(diskPresent() && !config_.drive.indexMissing ? '1' : '0'); break;
    case '4': {
        bool pulses;
        {
            std::lock_guard lock(state_.mutex);
            // An erased or blank track has no flux and so gives no data pulses, even with a disk
            // in.
            pulses = state_.diskPresentLocked() && !state_.disk.tracks[size_t(trackNumber())].flux.empty();
        }
        line_.sendByte(pulses ? '1' : '0');
        break;
    }
    case '5': {
        line_.sendByte('1');
        // Eleven blocks of 256 bytes, each counting 0 to 255, make 2816 bytes. In the slow-adapter
        // case the third block lacks its byte 200, so 199 is followed by 201, and sending ends
        // there after 767 bytes.
        std::vector<uint8_t> block(256);
        for (int i = 0; i < 256; ++i) block[size_t(i)] = uint8_t(i);
        for (int b = 0; b < 11; ++b) {
            if (config_.link.adapterTooSlow && b == 2) {
                // The adapter drops a byte: the third block arrives one short and shifted.
                std::vector<uint8_t> lossy(block);
                lossy.erase(lossy.begin() + 200);
                line_.send(lossy.data(), lossy.size());
                return;
            }
            if (!line_.send(block.data(), block.size())) return;
        }
        break;
    }
    case '6': {
        // An explicit wiring setting wins over the feature bit, so a test can make the detected
        // wiring disagree with the type the firmware is set to.
        bool plus = config_.wiring == BoardWiring::Plus ||
                    (config_.wiring == BoardWiring::AsConfigured && (features() & FirmwareSpec::PlusBoard));
        line_.sendByte(plus ? '1' : '0');
        break;
    }
    }
}

// ---- EEPROM ----

void Firmware::eepromRead() {
    // Acknowledged before the address is read, so the PC sees "1" and then the value. If the
    // address never comes, the "1" is all it gets.
    line_.sendByte('1');
    uint8_t address;
    if (!param(address)) return;
    uint8_t value = 0xFF;  // beyond the settings: an EEPROM cell never written
    {
        std::lock_guard lock(state_.mutex);
        if (address < state_.eeprom.size()) value = state_.eeprom[address];
    }
    line_.sendByte(value);
}

void Firmware::eepromWrite() {
    line_.sendByte('1');
    uint8_t address, value;
    if (!param(address) || !param(value)) return;
    bool stored = false;
    {
        std::lock_guard lock(state_.mutex);
        if (address < state_.eeprom.size()) {
            state_.eeprom[address] = value;
            // The byte in memory changes even when saving the file fails; the PC then gets "0"
            // although a read returns the new value. An address above 11 changes nothing and also
            // gets "0".
            stored = state_.config.eepromFile.empty() || saveEepromFile(state_.config.eepromFile, state_.eeprom);
        }
    }
    line_.sendByte(stored ? '1' : '0');
}

// ---- helpers ----

bool Firmware::param(uint8_t& byte) { return line_.readByte(byte, ParamTimeoutMs) == Line::Read::Byte; }

bool Firmware::readBlock(std::vector<uint8_t>& out, size_t count) {
    out.clear();
    out.reserve(count);
    uint8_t b;
    while (out.size() < count) {
        // The time-out applies to each byte, not to the whole block, so a slow but steady sender
        // is not cut off. On failure, out holds the bytes that did arrive.
        if (line_.readByte(b, ParamTimeoutMs) != Line::Read::Byte) return false;
        out.push_back(b);
    }
    return true;
}

void Firmware::advance(double ns) {
    // Takes the mutex itself, so it must not be called while the state is locked.
    std::lock_guard lock(state_.mutex);
    state_.drive.clockNs += ns;
}

bool Firmware::diskPresent() {
    std::lock_guard lock(state_.mutex);
    return state_.diskPresentLocked();
}

void Firmware::checkRemoval() {
    std::lock_guard lock(state_.mutex);
    DriveFaults& df = state_.config.drive;
    // Measured on the drive's clock, so what the commands cost decides when the disk goes. Setting
    // the field to -1 makes the removal happen once.
    if (df.removeDiskAtSeconds >= 0 && state_.drive.clockNs >= df.removeDiskAtSeconds * 1e9) {
        state_.drive.diskInserted = false;
        df.removeDiskAtSeconds = -1;
    }
}

// Steps the swap on by at most one phase for each command that arrives; with no commands nothing
// moves. With afterSeconds at 2, the disk goes out with the first command at least 2 s after the
// cue and returns with the first one at least 2 s after that.
void Firmware::advanceSwap(uint8_t command) {
    using Clock = std::chrono::steady_clock;
    const uint8_t previous = previousCommand_;
    previousCommand_ = command;
    std::lock_guard lock(state_.mutex);
    DriveFaults& df = state_.config.drive;
    // A negative delay also drops a swap half way through its phases, so a later one starts again
    // from its cue.
    if (df.swap.afterSeconds < 0) {
        swapPhase_ = SwapPhase::Waiting;
        return;
    }
    const auto now = Clock::now();
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(df.swap.afterSeconds));
    switch (swapPhase_) {
    case SwapPhase::Waiting:
        // The PC polls for the disk: the user is being asked to take it out.
        if (command == '^' && previous == '^') {
            swapPhase_ = SwapPhase::Cued;
            swapDue_ = now + delay;
        }
        break;
    case SwapPhase::Cued:
        if (now < swapDue_) break;
        state_.drive.diskInserted = false;
        swapPhase_ = SwapPhase::Out;
        swapDue_ = now + delay;
        break;
    case SwapPhase::Out:
        if (now < swapDue_) break;
        state_.drive.diskInserted = true;
        if (df.swap.backWritable) df.writeProtected = false;
        // Switches the swap off, so that further polling does not take the disk out again.
        df.swap.afterSeconds = -1;
        swapPhase_ = SwapPhase::Waiting;
        break;
    }
}

// Reads the drive state without locking, so a caller that shares it with other threads must hold
// the mutex. Cylinder 40, upper head, is track 81.
int Firmware::trackNumber() const { return state_.drive.cylinder * 2 + state_.drive.head; }

}  // namespace sim
