/*
 * Recognises the settings stored in the EEPROM bytes, turns them into firmware feature bits, and
 * loads or saves the bytes as a raw file. A single marker table ties each setting to its place, so
 * the feature mapping needs no addresses of its own.
 */
#include "sim/Eeprom.h"

#include <cstdio>

#include "sim/BoardConfig.h"

namespace sim {

namespace {

struct Marker {
    // The length says how many of the four bytes count; the two-byte markers leave the rest zero
    // and uncompared.
    EepromSetting setting;
    int address;
    int length;
    uint8_t bytes[4];
};

constexpr Marker Markers[] = {
    {EepromSetting::DiskChange, 0, 4, {'K', 'e', 's', 'q'}},
    {EepromSetting::Plus, 4, 2, {0x2B, 0xB2}},
    {EepromSetting::AllDD, 6, 2, {'D', 'S'}},
    {EepromSetting::Slow, 8, 2, {'S', 'w'}},
    {EepromSetting::Index, 10, 2, {'i', 'a'}},
};

}  // namespace

bool eepromSettingOn(const EepromBytes& bytes, EepromSetting setting) {
    for (const Marker& m : Markers) {
        if (m.setting != setting) continue;
        // One differing byte turns the setting off; there is no partial match.
        for (int i = 0; i < m.length; ++i)
            if (bytes[size_t(m.address + i)] != m.bytes[i]) return false;
        return true;
    }
    return false;
}

uint8_t featuresFromEeprom(uint8_t features, const EepromBytes& bytes) {
    if (eepromSettingOn(bytes, EepromSetting::DiskChange)) features |= FirmwareSpec::DiskChangePin;
    if (eepromSettingOn(bytes, EepromSetting::Plus)) features |= FirmwareSpec::PlusBoard;
    // The only setting that takes a feature away: with every disk treated as DD, density detection
    // is not reported.
    if (eepromSettingOn(bytes, EepromSetting::AllDD)) features &= uint8_t(~FirmwareSpec::DensityDetect);
    if (eepromSettingOn(bytes, EepromSetting::Slow)) features |= FirmwareSpec::SlowSeeking;
    if (eepromSettingOn(bytes, EepromSetting::Index)) features |= FirmwareSpec::IndexAlignWrites;
    return features;
}

bool loadEepromFile(const std::string& path, EepromBytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    EepromBytes read{};
    size_t n = std::fread(read.data(), 1, read.size(), f);
    std::fclose(f);
    // A short file fails and leaves the caller's bytes untouched. A longer one is accepted, and
    // only its first 12 bytes count.
    if (n != read.size()) return false;
    bytes = read;
    return true;
}

bool saveEepromFile(const std::string& path, const EepromBytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its own result
    // catches errors when flushing.
    return std::fclose(f) == 0 && ok;
}

}  // namespace sim
