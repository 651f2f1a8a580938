// The board's EEPROM: one byte at a time, and the five on/off settings kept in it.
//
// Exchanges (firmware 1.9 and newer):
//   read    PC "E"            board "1"
//           PC <address>      board <stored byte>
//   write   PC "e"            board "1"
//           PC <address> <value>
//                             board "1" when stored
//
// Settings layout (addresses 0..11; "on" only when every byte holds its marker):
//   0..3   DISKCHANGE  "Kesq"
//   4..5   PLUS        2B B2
//   6..7   ALLDD       "DS"
//   8..9   SLOW        "Sw"
//   10..11 INDEX       "ia"
// Off is written as zeros.
#include "board/ArduinoLink.h"
#include "board/BoardSettings.h"

namespace Tarvelin {
namespace {

bool isSettingIndex(int index) { return index >= 0 && static_cast<size_t>(index) < BoardSettings.size(); }

}  // namespace

LinkResult ArduinoLink::readEEPROM(uint8_t address, uint8_t& value) {
    lastCommand_ = LinkCommand::EEPROMRead;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::Eeprom)) return LinkResult::OldFirmware;
    if (LinkResult result = runCommand('E'); result != LinkResult::Ok) return result;
    if (serial_.write(&address, 1) != 1) return storeResult(LinkResult::WriteTimeout);
    if (!serial_.isOpen()) return storeResult(LinkResult::ReadResponseFailed);
    // Nothing in time reads as 0, which makes a setting read as off.
    value = 0;
    serial_.read(&value, 1);
    return storeResult(LinkResult::Ok);
}

LinkResult ArduinoLink::writeEEPROM(uint8_t address, uint8_t value) {
    lastCommand_ = LinkCommand::EEPROMWrite;
    if (!firmwareHas(firmwareInfo_, FirmwareGate::Eeprom)) return LinkResult::OldFirmware;
    if (LinkResult result = runCommand('e'); result != LinkResult::Ok) return result;
    if (serial_.write(&address, 1) != 1 || serial_.write(&value, 1) != 1) return storeResult(LinkResult::WriteTimeout);
    if (!serial_.isOpen()) return storeResult(LinkResult::ReadResponseFailed);
    uint8_t confirmation = 0;
    serial_.read(&confirmation, 1);
    return storeResult(confirmation == '1' ? LinkResult::Ok : LinkResult::ErrorResponse);
}

LinkResult ArduinoLink::readBoardSetting(int index, bool& on) {
    if (!isSettingIndex(index)) return storeResult(LinkResult::ErrorResponse);
    const BoardSetting& setting = BoardSettings[static_cast<size_t>(index)];
    bool allMarked = true;
    for (size_t i = 0; i < setting.marker.size(); ++i) {
        uint8_t value = 0;
        if (LinkResult result = readEEPROM(static_cast<uint8_t>(setting.firstAddress + i), value);
            result != LinkResult::Ok)
            return result;
        allMarked = allMarked && value == static_cast<uint8_t>(setting.marker[i]);
    }
    on = allMarked;
    return storeResult(LinkResult::Ok);
}

LinkResult ArduinoLink::writeBoardSetting(int index, bool on) {
    if (!isSettingIndex(index)) return storeResult(LinkResult::ErrorResponse);
    const BoardSetting& setting = BoardSettings[static_cast<size_t>(index)];
    for (size_t i = 0; i < setting.marker.size(); ++i) {
        const uint8_t value = on ? static_cast<uint8_t>(setting.marker[i]) : 0;
        // Bytes already written stay written; the listing afterwards shows what the board really holds.
        if (LinkResult result = writeEEPROM(static_cast<uint8_t>(setting.firstAddress + i), value);
            result != LinkResult::Ok)
            return result;
    }
    return storeResult(LinkResult::Ok);
}

LinkResult ArduinoLink::readPlusSetting(bool& on) { return readBoardSetting(PlusSettingIndex, on); }

LinkResult ArduinoLink::writePlusSetting(bool on) { return writeBoardSetting(PlusSettingIndex, on); }

}  // namespace Tarvelin
