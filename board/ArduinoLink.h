#pragma once
// The PC side of the board's command protocol: one-byte commands, one-byte replies,
// firmware identification, drive control and EEPROM settings. Track and flux transfers
// (transfer/) are built on the same link through its transfer-support section.
#include <cstdint>
#include <mutex>
#include <string>

#include "board/DiskSurface.h"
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

    // Transfer support: what the track and flux transfers of transfer/ need from the link.
    SerialIO& serial() { return serial_; }
    void setLastCommand(LinkCommand command) { lastCommand_ = command; }
    // Stores result as lastResult and returns it.
    LinkResult store(LinkResult result) { return lastResult_ = result; }
    void restoreWorkTimeouts();  // 2000 ms + 200 ms per byte, both directions
    // Streams and the speed test: reads of 5 ms + 12 ms per byte, writes as for work.
    void useStreamTimeouts();
    std::mutex& streamLock() { return streamLock_; }
    // Stream flags; written by the reading thread, and by stopStream under streamLock.
    bool streamStopSent = true;
    bool streamAbortRequested = false;
    bool streamRunning = false;
    void setDiskPresent(bool present) { diskPresent_ = present; }
    // One byte within the read time-out; false when none came or the port is closed.
    bool readByte(uint8_t& value);
    // Sends an erase command ("X" or "w") and reads its answer: "N" write protected, or any
    // byte and then "1" when done. lastCommand is the caller's.
    LinkResult runErase(uint8_t command);

private:
    LinkResult connectAndSynchronise(const std::wstring& portName, bool enableCtsFlowControl);
    LinkResult synchronise();
    void drainInput();
    // One byte of a reply; false on a closed port or when nothing arrives in time.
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
    std::mutex streamLock_;
    char versionText_[VersionTextLength] = {};
};

}  // namespace Tarvelin
