#pragma once
// The virtual board: the firmware's end of the wire over a pseudo-terminal, with a simulated
// drive and disk. An independent implementation: it never uses the core's code.
//
// This header is the in-process API that tests use:
//   sim::VirtualBoard board(config);   board.start();   open board.devicePath() on the PC side.
// Every setter is safe to call while the board serves the PC on its own thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/BoardConfig.h"
#include "sim/BoardState.h"
#include "sim/Disk.h"
#include "sim/WireLog.h"

namespace sim {

class VirtualBoard {
public:
    explicit VirtualBoard(BoardConfig config = {});
    ~VirtualBoard();
    VirtualBoard(const VirtualBoard&) = delete;
    VirtualBoard& operator=(const VirtualBoard&) = delete;

    // Opens a pseudo-terminal and serves it on a thread of its own.
    bool start(std::string* error = nullptr);
    void stop();
    // The path the PC side opens, e.g. /dev/pts/7.
    std::string devicePath() const;

    // Configuration, whole or in parts.
    BoardConfig config() const;
    void setConfig(const BoardConfig& config);
    void setFirmware(const FirmwareSpec& firmware);
    void setLinkFaults(const LinkFaults& faults);
    void setDriveFaults(const DriveFaults& faults);

    // The disk. Loading one puts it in the drive (present, not removed).
    bool loadScp(const std::string& path, std::string* error = nullptr);
    bool loadAdf(const std::string& path, std::string* error = nullptr);
    void loadAdfBytes(const std::vector<uint8_t>& bytes, bool highDensity);
    void loadBlank(bool highDensity);
    void loadNoise(bool highDensity, uint32_t seed = 1);
    void setDisk(const Disk& disk);
    Disk disk() const;
    bool saveScp(const std::string& path, std::string* error = nullptr) const;
    void insertDisk();
    void removeDisk();
    // The disk's write-protect tab.
    void setWriteProtected(bool on);
    // One track side: flux intervals in ns, the first from the index; lengthNs is one revolution.
    Track track(int cylinder, int head) const;
    void setTrack(int cylinder, int head, const Track& track);
    void setTrack(int cylinder, int head, const std::vector<uint32_t>& flux);

    // The drive: head, motor, density, clock; and what the last write brought.
    DriveState drive() const;
    WriteRecord lastWrite() const;
    // The least time (units of 125 ns) any group of eight values of a flux write stood for,
    // the final group of fillers not counted; the board needs 208 to take in the next group.
    // ~0u before any flux write.
    unsigned shortestFluxGroupUnits() const;
    uint64_t readsOfTrack(int cylinder, int head) const;

    // EEPROM (12 bytes) and the CTS level the board drives (set by "&1"/"&2").
    EepromBytes eeprom() const;
    uint8_t eepromByte(int address) const;
    void setEepromByte(int address, uint8_t value);
    bool ctsHigh() const;

    // The wire.
    std::vector<WireLogEntry> wireLog() const;
    // Every byte the PC sent so far, in order.
    std::vector<uint8_t> bytesFromPc() const;
    uint64_t bytesToPc() const;
    void clearWireLog();
    // Also write a readable transcript of the wire to this file.
    bool openWireTranscript(const std::string& path, std::string* error = nullptr);

    // Commands answered so far (bytes taken as commands, the sync burst's included).
    uint64_t commandsServed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
