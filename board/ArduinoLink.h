#pragma once
// The PC side of the board's command protocol: one-byte commands, one-byte replies,
// firmware identification, drive control and EEPROM settings. Track and flux transfers
// (transfer/) are built on the same link from a few narrow exchanges: bytes out, bytes in, a
// scoped time-out and a stream session. Nothing above board/ touches the serial port.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "base/DiskSurface.h"
#include "board/FirmwareGates.h"
#include "board/FirmwareInfo.h"
#include "board/LinkResult.h"
#include "serial/SerialIO.h"

namespace Tarvelin {

class ArduinoLink {
public:
    ArduinoLink();
    virtual ~ArduinoLink();
    ArduinoLink(const ArduinoLink&) = delete;
    ArduinoLink& operator=(const ArduinoLink&) = delete;

    // Connection and protocol.
    LinkResult openPort(const std::wstring& portName, bool enableCtsFlowControl);
    void closePort();
    bool isOpen() const;
    // command and parameter are single bytes; a parameter of 0 sends no parameter byte.
    LinkResult runCommand(uint8_t command, uint8_t parameter = 0, uint8_t* reply = nullptr);
    LinkCommand lastCommand() const { return lastCommand_; }
    LinkResult lastResult() const { return lastResult_; }
    std::string lastResultText() const;
    const FirmwareInfo& firmwareInfo() const { return firmwareInfo_; }
    // After an openPort that failed: the port itself opened, but nothing answered on it, not
    // even the reset and second attempt (a wrong port, a board without power).
    bool noBoardAnswered() const { return noBoardAnswered_; }

    // Drive control.
    LinkResult enableReading(bool enable, bool rewind);
    LinkResult enableWriting(bool enable);
    LinkResult findTrack0();
    LinkResult selectTrack(int track, int seekMode = 1);
    LinkResult selectSurface(DiskSurface side);
    LinkResult checkForDisk();
    LinkResult checkIfWriteProtected();
    LinkResult checkDiskDensity(bool& isHighDensity);
    LinkResult setDiskDensity(bool hd);
    LinkResult measureRPM(float& rpm);
    LinkResult eraseTrack();
    LinkResult testIndexPulse();
    LinkResult testDataPulse();
    LinkResult checkBoardIsPlus(bool& isPlus);
    LinkResult testSerialSpeed();
    LinkResult testCTS();
    // Stops a running flux stream. Safe from any thread at any time, as often as wanted: it
    // sends "x" only while a stream runs and only once for it.
    bool stopStream();

    bool diskPresent() const { return diskPresent_; }
    bool writeProtected() const { return writeProtected_; }
    bool isHD() const { return isHD_; }

    // EEPROM and board settings.
    LinkResult readEEPROM(uint8_t address, uint8_t& value);
    LinkResult writeEEPROM(uint8_t address, uint8_t value);
    LinkResult readBoardSetting(int index, bool& on);
    LinkResult writeBoardSetting(int index, bool on);
    LinkResult readPlusSetting(bool& on);
    LinkResult writePlusSetting(bool on);

    // ---- What the track and flux transfers of transfer/ are built from ----
    // Every operation names itself before it sends anything and stores what it ends with.
    void setLastCommand(LinkCommand command) { lastCommand_ = command; }
    LinkResult storeResult(LinkResult result) { return lastResult_ = result; }
    // Puts back the command that failed, with its result, after other commands ran on the way
    // out (a disk check after a silent stream), so the message names it. Returns result.
    LinkResult reportFailure(LinkCommand failedCommand, LinkResult result);
    void setDiskPresent(bool present) { diskPresent_ = present; }

    // Bytes. Each waits no longer than the time-outs in force allow.
    bool sendByte(uint8_t byte);
    bool sendBytes(std::span<const uint8_t> bytes);  // true when every byte was taken
    bool readByte(uint8_t& value);                   // false when none came or the port is closed
    // Waits for into.size() bytes; returns how many came (fewer only when the time-out ran out).
    size_t readExactly(std::span<uint8_t> into);
    // Takes what has already arrived: at least one byte (waiting for it if need be), at most
    // into.size(). Returns how many came.
    size_t readWaiting(std::span<uint8_t> into);
    // Reads and drops bytes until the last of them are marker. Gives up after more than
    // maxEmptyReads reads that bring nothing, or once more than maxBytes came. True when found.
    bool readUntil(std::span<const uint8_t> marker, int maxEmptyReads, size_t maxBytes);
    void purge();  // drops what is queued both ways
    bool usesFtdiDevice() const { return serial_.isFtdi(); }

    // Sends an erase command ("X" or "w") and reads its answer: "N" write protected, or any
    // byte and then "1" when done. lastCommand is the caller's.
    LinkResult runErase(uint8_t command);

    // Read time-outs for one stretch of work. The work time-outs (2000 ms + 200 ms per byte,
    // both ways) are back when it is restored or destroyed, on every way out.
    class ScopedTimeouts {
    public:
        enum class Reads {
            Stream,      // 5 ms + 12 ms per byte: streams and the speed test
            SingleWait,  // 2000 ms for the whole read, whatever its length
        };
        ScopedTimeouts(ArduinoLink& link, Reads reads);
        ~ScopedTimeouts() { restore(); }
        ScopedTimeouts(const ScopedTimeouts&) = delete;
        ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;
        void restore();

    private:
        ArduinoLink& link_;
        bool restored_ = false;
    };

    // The reading side of one flux stream, begun once the board has accepted the stream
    // command. While it lives, stopStream from any thread sends "x" (once); reads run on the
    // stream time-outs. Ended (explicitly or by destruction), the stream no longer runs and the
    // work time-outs are back.
    class StreamSession {
    public:
        explicit StreamSession(ArduinoLink& link);
        ~StreamSession() { end(); }
        StreamSession(const StreamSession&) = delete;
        StreamSession& operator=(const StreamSession&) = delete;

        // The stop was asked for (by either thread): from now on only the end marker matters.
        bool stopRequested() const;
        bool stop() { return link_.stopStream(); }
        // Sends "x" again even if one went out already: the board fell silent.
        bool stopAgain();
        // Feeds one byte received after the stop; true once the bytes end with "XYZx1".
        bool endMarkerCompletedBy(uint8_t byte);
        // The fewest bytes still to come before the end marker can be complete: a read of no
        // more than this never takes a byte past it.
        size_t endMarkerBytesStillNeeded() const;
        // Reads and drops what the board still sends up to its end marker; gives up as
        // readUntil does. True when the marker came.
        bool awaitEndMarker(int maxEmptyReads, size_t maxBytes);
        void end();

    private:
        ArduinoLink& link_;
        ScopedTimeouts timeouts_;
        std::array<uint8_t, 5> window_{};
        bool ended_ = false;
    };

    // Stream state, for tests and the dialog program's display.
    bool streamRunning() const { return streamRunning_.load(); }
    bool streamAbortRequested() const { return streamAbortRequested_.load(); }
    bool streamStopSent() const { return streamStopSent_.load(); }

private:
    LinkResult connectAndSynchronise(const std::wstring& portName, bool enableCtsFlowControl);
    LinkResult synchronise();
    void drainInput();
    void clearStaleStream();
    void restoreWorkTimeouts();  // 2000 ms + 200 ms per byte, both ways
    // "." then "[": cylinder 0, upper side; shared by enableReading and enableWriting.
    LinkResult rewindAndSelectUpper();

    static constexpr size_t VersionTextLength = 4;  // "V1.9"

    SerialIO serial_;
    FirmwareInfo firmwareInfo_;
    LinkCommand lastCommand_ = LinkCommand::GetVersion;
    LinkResult lastResult_ = LinkResult::Ok;
    bool writeProtected_ = false;
    bool diskPresent_ = false;
    bool isHD_ = false;
    bool noBoardAnswered_ = false;
    // A stop may come from another thread at any time: the flags are atomic, and the stop's
    // "x" and the time-out changes around a stream sit under streamLock_, so the two threads
    // never touch the port's settings at once.
    std::mutex streamLock_;
    std::atomic<bool> streamRunning_{false};
    std::atomic<bool> streamAbortRequested_{false};
    std::atomic<bool> streamStopSent_{true};
    std::atomic<bool> streamStopSupported_{false};  // the firmware knows "x"; set by openPort
    char versionText_[VersionTextLength] = {};
};

}  // namespace Tarvelin
