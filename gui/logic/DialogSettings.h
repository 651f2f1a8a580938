#pragma once
// The nine settings of the dialog program: their names, how a stored text is read back, the
// value each takes when nothing usable is stored, and the order and form they are saved in.
#include <array>
#include <string>

#include "gui/logic/SettingsStore.h"

namespace Tarvelin {

namespace SettingName {
inline constexpr const wchar_t* ComPort = L"ComPort";
inline constexpr const wchar_t* DiskSize = L"disksize";
inline constexpr const wchar_t* CurrentMode = L"currentmode";
inline constexpr const wchar_t* FileFormat = L"fileFormat";
inline constexpr const wchar_t* Tracks = L"tracks";
inline constexpr const wchar_t* Verify = L"verify";
inline constexpr const wchar_t* Precomp = L"precomp";
inline constexpr const wchar_t* Erase = L"erase";
inline constexpr const wchar_t* UseIndex = L"useindex";
}  // namespace SettingName

// The order in which saveSettings writes them.
inline constexpr std::array<const wchar_t*, 9> SettingSaveOrder{
    SettingName::ComPort, SettingName::DiskSize, SettingName::CurrentMode,
    SettingName::FileFormat, SettingName::Tracks, SettingName::Verify,
    SettingName::Precomp, SettingName::Erase, SettingName::UseIndex};

// What the controls start from. Indexes are kept as read, so one outside a control's range
// leaves that control without a selection, as selecting a missing entry does.
struct DialogSettings {
    std::wstring comPort;    // the text the port entry is searched by (may be empty)
    int diskSize = 1;        // 0 Auto, 1 DD, 2 HD
    int currentMode = 0;     // 0 read tab, 1 write tab
    int fileFormat = 0;      // 0 ADF, 1 SCP, 2 ADZ
    int cylinders = 80;      // 82 when "0-81" is checked
    bool verify = true;
    bool precomp = true;
    bool erase = false;
    bool useIndex = true;
};

// What saveSettings takes from the controls.
struct DialogChoices {
    std::wstring portText;   // text of the selected entry, empty without a selection
    int diskSizeIndex = -1;  // as the control reports it, -1 without a selection
    int tabIndex = 0;
    int fileFormatIndex = -1;
    int cylinders = 80;
    bool verify = true;
    bool precomp = true;
    bool erase = false;
    bool useIndex = true;
};

// A decimal number the way the stored texts were always parsed: leading white space, an
// optional sign, digits up to the first other character; text that does not parse is 0.
int parseSettingNumber(const std::wstring& text);

// Reads all nine settings, giving each its default when it is missing or empty.
DialogSettings readDialogSettings(SettingsStore& store);

// Writes all nine in SettingSaveOrder; the port only when its text is longer than 3
// characters, so closing without a selection keeps the stored port.
void saveDialogSettings(SettingsStore& store, const DialogChoices& choices);

}  // namespace Tarvelin
