#include "sim/VirtualBoard.h"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "sim/BoardState.h"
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

    void serve() {
        Line line(pty.master, wake[0], stopping, log);
        Firmware firmware(line, state);
        firmware.run();
    }
};

VirtualBoard::VirtualBoard(BoardConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->state.config = std::move(config);
    if (!impl_->state.config.eepromFile.empty())
        loadEepromFile(impl_->state.config.eepromFile, impl_->state.eeprom);
}

VirtualBoard::~VirtualBoard() { stop(); }

bool VirtualBoard::start(std::string* error) {
    if (impl_->thread.joinable()) return true;
    if (!openPty(impl_->pty, error)) return false;
    if (::pipe2(impl_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = "pipe failed";
        closePty(impl_->pty);
        return false;
    }
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void VirtualBoard::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->stopping = true;
    char b = 1;
    (void)!::write(impl_->wake[1], &b, 1);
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
