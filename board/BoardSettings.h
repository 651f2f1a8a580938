#pragma once
// The five on/off settings the board keeps in its EEPROM. A setting is on when every one
// of its bytes holds its marker byte; anything else (a partly written marker too) is off.
#include <array>
#include <cstdint>
#include <string_view>

namespace Tarvelin {

struct BoardSetting {
    std::wstring_view name;
    std::string_view description;
    uint8_t firstAddress;
    std::string_view marker;  // the bytes meaning "on", in address order
};

inline constexpr std::array<BoardSetting, 5> BoardSettings = {{
    {L"DISKCHANGE", "Force DiskChange Detection Support (used if pin 12 is not connected to GND)", 0, "Kesq"},
    {L"PLUS", "Set Morvane Plus Mode (when Pin 4 and 8 are swapped for improved accuracy)", 4, "\x2B\xB2"},
    {L"ALLDD", "Force All Disks to be Detected as Double Density (faster if you don't need HD support)", 6, "DS"},
    {L"SLOW", "Use Slower Disk Seeking (for slow head-moving floppy drives - rare)", 8, "Sw"},
    {L"INDEX", "Always Index-Align Writing to Disks (not recommended unless you know what you are doing)", 10, "ia"},
}};

inline constexpr int PlusSettingIndex = 1;

}  // namespace Tarvelin
