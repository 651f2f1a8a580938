// Connecting to the board and the one request-and-answer exchange every command uses.
//
// Synchronisation on the wire:
//   PC    "x" "R" "?"             one write; "?" again after the 6th, 13th, 20th ... empty poll
//   board ...any bytes... "1" "V" <major 1-9> <"." or ","> <minor 0-9>
//   PC    "@"                     firmware 1.9 and newer only
//   board "1" <features> <spare> <build>
// A window over the last four bytes finds the version wherever the board's noise ends.
#include "board/ArduinoLink.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace Tarvelin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

constexpr uint32_t SyncReadConstantMs = 10, SyncReadPerByteMs = 250;
constexpr uint32_t WorkTimeoutConstantMs = 2000, WorkTimeoutPerByteMs = 200;
constexpr uint32_t StreamReadConstantMs = 5, StreamReadPerByteMs = 12;
// One read that may take long but must not wait 200 ms for each of many bytes.
constexpr uint32_t SingleWaitReadMs = 2000;
constexpr auto SyncAttemptLimit = std::chrono::seconds(8);
constexpr int EmptyPollLimit = 120;   // the attempt fails on the 122nd empty poll
constexpr int StrayByteLimit = 2048;   // ... and on the 2050th stray byte
constexpr int EmptyPollsPerResend = 7; // "?" again after the 6th, 13th, 20th ...
constexpr int MaxDrainFailures = 6;
// A board left streaming stops within a few bytes of "x"; the line is clear once nothing
// new has come for this long. Clearing gives up after the limit: what still comes then is
// garbage, and the synchronisation's stray-byte rule deals with it.
constexpr auto QuietLine = milliseconds(20);
constexpr auto StaleStreamClearLimit = milliseconds(500);

LinkResult fromSerial(SerialResult result) {
    switch (result) {
        case SerialResult::SerialOk: return LinkResult::Ok;
        case SerialResult::SerialInUse: return LinkResult::PortInUse;
        case SerialResult::SerialNotFound: return LinkResult::PortNotFound;
        case SerialResult::SerialAccessDenied: return LinkResult::PortAccessDenied;
        default: return LinkResult::PortError;
    }
}

bool isDigit(uint8_t c, char first) { return c >= first && c <= '9'; }

}  // namespace

ArduinoLink::ArduinoLink() = default;

ArduinoLink::~ArduinoLink() {
    if (streamRunning_) stopStream();
    closePort();
}

bool ArduinoLink::isOpen() const { return serial_.isOpen(); }

std::string ArduinoLink::lastResultText() const { return linkResultText(lastResult_, lastCommand_); }

LinkResult ArduinoLink::reportFailure(LinkCommand failedCommand, LinkResult result) {
    lastCommand_ = failedCommand;
    return lastResult_ = result;
}

void ArduinoLink::restoreWorkTimeouts() {
    serial_.setReadTimeouts(WorkTimeoutConstantMs, WorkTimeoutPerByteMs);
    serial_.setWriteTimeouts(WorkTimeoutConstantMs, WorkTimeoutPerByteMs);
}

ArduinoLink::ScopedTimeouts::ScopedTimeouts(ArduinoLink& link, Reads reads) : link_(link) {
    std::lock_guard guard(link_.streamLock_);
    if (reads == Reads::Stream)
        link_.serial_.setReadTimeouts(StreamReadConstantMs, StreamReadPerByteMs);
    else
        link_.serial_.setReadTimeouts(SingleWaitReadMs, 0);
    link_.serial_.setWriteTimeouts(WorkTimeoutConstantMs, WorkTimeoutPerByteMs);
}

void ArduinoLink::ScopedTimeouts::restore() {
    if (restored_) return;
    restored_ = true;
    std::lock_guard guard(link_.streamLock_);
    link_.restoreWorkTimeouts();
}

// ---- bytes ----

bool ArduinoLink::sendByte(uint8_t byte) { return serial_.write(&byte, 1) == 1; }

bool ArduinoLink::sendBytes(std::span<const uint8_t> bytes) {
    return serial_.write(bytes.data(), bytes.size()) == bytes.size();
}

bool ArduinoLink::readByte(uint8_t& value) { return serial_.isOpen() && serial_.read(&value, 1) == 1; }

size_t ArduinoLink::readExactly(std::span<uint8_t> into) {
    return serial_.isOpen() ? serial_.read(into.data(), into.size()) : 0;
}

size_t ArduinoLink::readWaiting(std::span<uint8_t> into) {
    if (into.empty()) return 0;
    uint32_t waiting = 1;
    if (!serial_.bytesWaiting(waiting)) waiting = 1;
    return readExactly(into.first(std::clamp<size_t>(waiting, 1, into.size())));
}

bool ArduinoLink::readUntil(std::span<const uint8_t> marker, int maxEmptyReads, size_t maxBytes) {
    if (marker.empty()) return true;
    std::vector<uint8_t> window(marker.size(), 0);
    int emptyReads = 0;
    size_t received = 0;
    while (emptyReads <= maxEmptyReads && received <= maxBytes) {
        uint8_t byte = 0;
        if (!readByte(byte)) {
            ++emptyReads;
            continue;
        }
        ++received;
        std::rotate(window.begin(), window.begin() + 1, window.end());
        window.back() = byte;
        if (std::equal(window.begin(), window.end(), marker.begin())) return true;
    }
    return false;
}

void ArduinoLink::purge() { serial_.purge(); }

LinkResult ArduinoLink::runCommand(uint8_t command, uint8_t parameter, uint8_t* reply) {
    pause(1);
    if (serial_.write(&command, 1) != 1) return storeResult(LinkResult::SendFailed);
    if (parameter != 0 && serial_.write(&parameter, 1) != 1) return storeResult(LinkResult::SendParameterFailed);
    uint8_t answer = 0;
    if (!serial_.isOpen() || serial_.read(&answer, 1) != 1) return storeResult(LinkResult::ReadResponseFailed);
    if (reply) *reply = answer;
    if (answer == '1') return storeResult(LinkResult::Ok);
    if (answer == '0') return storeResult(LinkResult::ErrorResponse);
    return storeResult(LinkResult::UnknownResponse);
}

LinkResult ArduinoLink::openPort(const std::wstring& portName, bool enableCtsFlowControl) {
    lastCommand_ = LinkCommand::OpenPort;
    closePort();
    streamStopSent_ = true;
    noBoardAnswered_ = false;

    if (storeResult(connectAndSynchronise(portName, enableCtsFlowControl)) != LinkResult::Ok) return lastResult_;
    drainInput();
    if (serial_.isFtdi())
        serial_.setBufferSizes(256, 13888);
    else
        serial_.setBufferSizes(27776, 13888);

    firmwareInfo_ = FirmwareInfo{};
    firmwareInfo_.major = static_cast<uint8_t>(versionText_[1] - '0');
    firmwareInfo_.minor = static_cast<uint8_t>(versionText_[3] - '0');
    firmwareInfo_.diskChangeMod = versionText_[2] == ',';
    streamStopSupported_ = firmwareHas(firmwareInfo_, FirmwareGate::FluxStream);

    if (firmwareHas(firmwareInfo_, FirmwareGate::FeatureQuery)) {
        if (runCommand('@') != LinkResult::Ok) return lastResult_;
        for (uint8_t* field : {&firmwareInfo_.features, &firmwareInfo_.spare, &firmwareInfo_.build}) {
            if (!serial_.isOpen()) return storeResult(LinkResult::VersionReadFailed);
            uint8_t value = 0;
            if (serial_.read(&value, 1) == 1) *field = value;
        }
    }
    restoreWorkTimeouts();
    return lastResult_;
}

void ArduinoLink::drainInput() {
    int failures = 0;
    uint32_t waiting = 0;
    while (serial_.bytesWaiting(waiting) && waiting > 0) {
        uint8_t discard = 0;
        if (serial_.read(&discard, 1) != 1 && ++failures >= MaxDrainFailures) break;
    }
}

LinkResult ArduinoLink::connectAndSynchronise(const std::wstring& portName, bool enableCtsFlowControl) {
    const SerialConfig config{2000000, enableCtsFlowControl};
    if (SerialResult opened = serial_.open(portName); opened != SerialResult::SerialOk) return fromSerial(opened);
    if (serial_.configure(config) != SerialResult::SerialOk) return LinkResult::PortError;
    serial_.setBufferSizes(16, 16);
    serial_.setReadTimeouts(SyncReadConstantMs, SyncReadPerByteMs);
    serial_.setWriteTimeouts(WorkTimeoutConstantMs, WorkTimeoutPerByteMs);
    if (synchronise() == LinkResult::Ok) return LinkResult::Ok;

    // Reset the board through the modem lines and try once more.
    serial_.setDTR(false);
    serial_.setRTS(false);
    pause(10);
    serial_.setDTR(true);
    serial_.setRTS(true);
    pause(10);
    serial_.close();
    pause(150);
    noBoardAnswered_ = false;  // only the second attempt tells
    if (serial_.open(portName) != SerialResult::SerialOk) return LinkResult::PortError;
    // A POSIX close does not keep the line settings, so they are sent again.
    if (serial_.configure(config) != SerialResult::SerialOk) {
        serial_.close();
        return LinkResult::PortError;
    }
    LinkResult result = synchronise();
    if (result != LinkResult::Ok) serial_.close();
    return result;
}

// A board knows nothing of the PC going away: one that was streaming when its program was
// killed keeps streaming, and the kilobytes waiting in the line would end the synchronisation
// on stray bytes long before its answer came. A board that is not streaming sends nothing
// unasked, so bytes that keep coming after the line was emptied mean a stream: stop it and
// let the line fall quiet. Leftovers that stop by themselves are just dropped, unanswered.
// The line is emptied by reading, not by a purge, which could drop the "x" before it is sent.
void ArduinoLink::clearStaleStream() {
    uint32_t waiting = 0;
    if (!serial_.bytesWaiting(waiting) || waiting == 0) return;
    const Clock::time_point giveUp = Clock::now() + StaleStreamClearLimit;
    bool stopSent = false;
    uint8_t discard[4096];
    for (;;) {
        while (waiting > 0 && Clock::now() < giveUp) {
            if (serial_.read(discard, std::min<size_t>(waiting, sizeof discard)) == 0) break;
            if (!serial_.bytesWaiting(waiting)) return;
        }
        std::this_thread::sleep_for(QuietLine);
        if (!serial_.bytesWaiting(waiting) || waiting == 0 || Clock::now() >= giveUp) return;
        if (!stopSent) stopSent = sendByte('x');
    }
}

LinkResult ArduinoLink::synchronise() {
    // The attempt's 8 seconds include the clearing, so no board makes it last longer.
    const Clock::time_point start = Clock::now();
    clearStaleStream();
    static constexpr uint8_t burst[3] = {'x', 'R', '?'};
    if (serial_.write(burst, sizeof burst) != sizeof burst) {
        serial_.close();
        return LinkResult::PortError;
    }
    uint8_t window[VersionTextLength] = {0, 0, 0, 0};
    int emptyPolls = 0;
    int strayBytes = 0;
    bool heard = false;
    for (;;) {
        if (Clock::now() - start >= SyncAttemptLimit) {
            noBoardAnswered_ = !heard;
            return LinkResult::PortError;
        }
        uint8_t byte = 0;
        if (serial_.read(&byte, 1) != 1) {
            pause(1);
            if (emptyPolls++ > EmptyPollLimit) {
                noBoardAnswered_ = !heard;
                serial_.close();
                return LinkResult::VersionReadFailed;
            }
            if (emptyPolls % EmptyPollsPerResend == EmptyPollsPerResend - 1) {
                static constexpr uint8_t again = '?';
                if (serial_.write(&again, 1) != 1) {
                    serial_.close();
                    return LinkResult::PortError;
                }
            }
            continue;
        }
        heard = true;
        if (window[0] == '1' && window[1] == 'V' && isDigit(window[2], '1') && (window[3] == '.' || window[3] == ',') &&
            isDigit(byte, '0')) {
            serial_.purge();
            pause(1);
            serial_.purge();
            versionText_[0] = static_cast<char>(window[1]);
            versionText_[1] = static_cast<char>(window[2]);
            versionText_[2] = static_cast<char>(window[3]);
            versionText_[3] = static_cast<char>(byte);
            return LinkResult::Ok;
        }
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = byte;
        if (strayBytes++ > StrayByteLimit) {
            serial_.close();
            return LinkResult::VersionUnexpected;
        }
    }
}

void ArduinoLink::closePort() {
    const LinkCommand remembered = lastCommand_;
    if (serial_.isOpen()) {
        lastCommand_ = LinkCommand::DisableMotor;
        runCommand('-');
        serial_.close();
    }
    lastCommand_ = remembered;
    writeProtected_ = false;
    diskPresent_ = false;
}

}  // namespace Tarvelin
