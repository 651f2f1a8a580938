/*
 * Runs a simulated board on a pseudo-terminal and lets other threads inspect and change it while
 * it works. start() opens the terminal and a wake pipe, then gives both to a thread that runs the
 * firmware until stop() wakes and joins it. The firmware and the accessors for disk, drive, faults
 * and EEPROM share one state, which the accessors here guard with its mutex. The wire accessors go
 * to the log instead. The image loaders build a whole disk without the lock and put it in place
 * through setDisk().
 */
#include "sim/VirtualBoard.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "sim/BoardState.h"
#include "sim/DiskImages.h"
#include "sim/Firmware.h"
#include "sim/Line.h"
#include "sim/Pty.h"

namespace sim {

struct VirtualBoard::Impl {
    BoardState state;
    WireLog log;
    PtyPair pty;
    int wake[2] = {-1, -1};  // written once by stop() so every wait ends at once
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Body of the board's thread. The line and the firmware are built anew for each start(), while
    // the state and the log outlive them, so disk and EEPROM carry over a stop and restart.
    void serve() {
        Line line(pty.master, wake[0], stopping, log);
        Firmware firmware(line, state);
        firmware.run();
    }
};

VirtualBoard::VirtualBoard(BoardConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->state.config = std::move(config);
    // Read from the state's copy, since the parameter has been moved from. No lock is needed: the
    // thread does not exist yet.
    if (!impl_->state.config.eepromFile.empty())
        loadEepromFile(impl_->state.config.eepromFile, impl_->state.eeprom);
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// even when the caller never stopped the board.
VirtualBoard::~VirtualBoard() { stop(); }

bool VirtualBoard::start(std::string* error) {
    // A second start() while the board runs changes nothing; after stop() the thread is no longer
    // joinable and a new start() goes ahead.
    if (impl_->thread.joinable()) return true;
    if (!openPty(impl_->pty, error)) return false;
    // Non-blocking, so that the write in stop() can never hang.
    if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = "pipe failed";
        closePty(impl_->pty);
        return false;
    }
    // Cleared before the thread exists, because an earlier stop() left it set.
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void VirtualBoard::stop() {
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (!impl_->thread.joinable()) return;
    // Set before the byte is written, so a wait that the pipe ends already finds the flag true.
    impl_->stopping = true;
    char b = 1;
    (void)!::write(impl_->wake[1], &b, 1);
    // The thread uses these descriptors until serve() returns; closed earlier, their numbers could
    // be reused by another open.
    impl_->thread.join();
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
    impl_->wake[0] = impl_->wake[1] = -1;
    closePty(impl_->pty);
}

std::string VirtualBoard::devicePath() const { return impl_->pty.path; }

BoardConfig VirtualBoard::config() const { return impl_->state.snapshot(); }

void VirtualBoard::setConfig(const BoardConfig& config) {
    std::lock_guard lock(impl_->state.mutex);
    // An EEPROM file named in the new configuration is not loaded here; only the constructor does
    // that.
    impl_->state.config = config;
}

void VirtualBoard::setFirmware(const FirmwareSpec& firmware) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.config.firmware = firmware;
}

void VirtualBoard::setLinkFaults(const LinkFaults& faults) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.config.link = faults;
}

void VirtualBoard::setDriveFaults(const DriveFaults& faults) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.config.drive = faults;
}

void VirtualBoard::setDisk(const Disk& disk) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.disk = disk;
    impl_->state.drive.diskInserted = true;
    // Faults that count reads or writes of a track begin again with the new disk; insertDisk()
    // keeps the counts.
    impl_->state.readsOfTrack.fill(0);
    impl_->state.writesOfTrack.fill(0);
}

bool VirtualBoard::loadScp(const std::string& path, std::string* error) {
    Disk d;
    // The qualifier reaches the free function; the bare name would find this member. On failure
    // the disk in the drive stays as it was.
    if (!sim::loadScp(path, d, error)) return false;
    setDisk(d);
    return true;
}

bool VirtualBoard::loadAdf(const std::string& path, std::string* error) {
    Disk d;
    if (!sim::loadAdf(path, d, error)) return false;
    setDisk(d);
    return true;
}

void VirtualBoard::loadAdfBytes(const std::vector<uint8_t>& bytes, bool highDensity) {
    setDisk(diskFromAdfBytes(bytes, highDensity));
}

void VirtualBoard::loadBlank(bool highDensity) { setDisk(blankDisk(highDensity)); }
void VirtualBoard::loadNoise(bool highDensity, uint32_t seed) { setDisk(noiseDisk(highDensity, seed)); }

Disk VirtualBoard::disk() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.disk;
}

bool VirtualBoard::saveScp(const std::string& path, std::string* error) const {
    // disk() returns a copy made under the lock, so the board is not held up while the file is
    // written.
    return sim::saveScp(path, disk(), error);
}

void VirtualBoard::insertDisk() {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.drive.diskInserted = true;
}

void VirtualBoard::removeDisk() {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.drive.diskInserted = false;
}

void VirtualBoard::setWriteProtected(bool on) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.config.drive.writeProtected = on;
}

namespace {
// Two tracks per cylinder, head 0 first: cylinder 40, head 1 gives 81. Positions off the disk are
// clamped to the first or last track, so cylinder -1 gives 0.
size_t trackIndex(int cylinder, int head) {
    int t = cylinder * 2 + (head ? 1 : 0);
    return size_t(t < 0 ? 0 : t >= TrackCount ? TrackCount - 1 : t);
}
}  // namespace

Track VirtualBoard::track(int cylinder, int head) const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.disk.tracks[trackIndex(cylinder, head)];
}

void VirtualBoard::setTrack(int cylinder, int head, const Track& track) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.disk.tracks[trackIndex(cylinder, head)] = track;
}

void VirtualBoard::setTrack(int cylinder, int head, const std::vector<uint32_t>& flux) {
    Track t;
    uint64_t sum = 0;
    for (uint32_t v : flux) sum += v;
    t.flux = flux;
    // Flux shorter than a revolution still gets a full revolution's length, leaving the rest
    // without transitions. The sum is 64 bits wide so that it cannot wrap before this comparison.
    t.lengthNs = uint32_t(std::max<uint64_t>(sum, NominalRevolutionNs));
    setTrack(cylinder, head, t);
}

DriveState VirtualBoard::drive() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.drive;
}

WriteRecord VirtualBoard::lastWrite() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.lastWrite;
}

unsigned VirtualBoard::shortestFluxGroupUnits() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.shortestFluxGroupUnits;
}

uint64_t VirtualBoard::readsOfTrack(int cylinder, int head) const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.readsOfTrack[trackIndex(cylinder, head)];
}

EepromBytes VirtualBoard::eeprom() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.eeprom;
}

uint8_t VirtualBoard::eepromByte(int address) const {
    std::lock_guard lock(impl_->state.mutex);
    // Addresses outside 0 to 11 read as 0xFF, and setEepromByte() ignores them.
    return address >= 0 && address < 12 ? impl_->state.eeprom[size_t(address)] : 0xFF;
}

void VirtualBoard::setEepromByte(int address, uint8_t value) {
    std::lock_guard lock(impl_->state.mutex);
    if (address >= 0 && address < 12) impl_->state.eeprom[size_t(address)] = value;
}

bool VirtualBoard::ctsHigh() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.ctsHigh;
}

std::vector<WireLogEntry> VirtualBoard::wireLog() const { return impl_->log.entries(); }
std::vector<uint8_t> VirtualBoard::bytesFromPc() const { return impl_->log.bytesFromPc(); }
uint64_t VirtualBoard::bytesToPc() const { return impl_->log.bytesToPc(); }
void VirtualBoard::clearWireLog() { impl_->log.clear(); }

bool VirtualBoard::openWireTranscript(const std::string& path, std::string* error) {
    return impl_->log.openTranscript(path, error);
}

uint64_t VirtualBoard::commandsServed() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.commandsServed;
}

}  // namespace sim
