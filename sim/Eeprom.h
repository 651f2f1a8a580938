#pragma once
// The board's 12 EEPROM bytes: five settings, each on when its marker bytes are stored.
//    0..3  "Kesq"     force disk-change detection
//    4..5  2B B2      PLUS board
//    6..7  "DS"       every disk is double density
//    8..9  "Sw"       slow seeking
//   10..11 "ia"       index-aligned writes
#include <array>
#include <cstdint>
#include <string>

namespace sim {

using EepromBytes = std::array<uint8_t, 12>;

enum class EepromSetting { DiskChange, Plus, AllDD, Slow, Index };

bool eepromSettingOn(const EepromBytes& bytes, EepromSetting setting);
// The feature bits the firmware reports once it has read these settings.
uint8_t featuresFromEeprom(uint8_t features, const EepromBytes& bytes);

bool loadEepromFile(const std::string& path, EepromBytes& bytes);
bool saveEepromFile(const std::string& path, const EepromBytes& bytes);

}  // namespace sim
