#pragma once
// The board settings dialog without its window: opening the board, the firmware rule, reading
// the five settings for the boxes and writing them back, and what the user is told when a step
// fails. Everything runs on the window thread, over a link of the dialog's own.
#include <array>
#include <optional>
#include <string>

#include "board/ArduinoLink.h"
#include "board/BoardSettings.h"
#include "gui/logic/MessageBoxText.h"

namespace Tarvelin {

// The five settings, in the order of the board's table (DISKCHANGE, PLUS, ALLDD, SLOW, INDEX).
using BoardSettingValues = std::array<bool, BoardSettings.size()>;

enum class BoardSettingsOpening { Ready, PortInUse, CannotOpen, FirmwareTooOld, ReadFailed };

struct BoardSettingsRead {
    BoardSettingsOpening outcome = BoardSettingsOpening::CannotOpen;
    BoardSettingValues values{};
};

// Opens the port with CTS flow control, refuses firmware 1.0 to 1.8 before reading anything,
// then reads all five settings (each one, even after an earlier read failed).
BoardSettingsRead openAndReadBoardSettings(ArduinoLink& link, const std::wstring& port);

// Writes all five (each one, even after an earlier write failed); true when every write worked.
bool writeBoardSettings(ArduinoLink& link, const BoardSettingValues& values);

// The "Sorry" box of a failed opening; nothing for Ready and PortInUse (which names the holder).
std::optional<MessageBoxText> boardSettingsOpeningMessage(BoardSettingsOpening outcome);
MessageBoxText boardSettingsSaveFailedMessage();

// The dialog's boxes, with the control IDs and texts in the settings' order.
struct BoardSettingBox {
    int id;
    const wchar_t* text;
    const wchar_t* note;  // the line under the box, or nullptr
};
inline constexpr std::array<BoardSettingBox, BoardSettings.size()> BoardSettingBoxes{{
    {1018, L" Force DiskChange Detection Support (used if pin 12 is not connected to GND)",
     L"This MUST be set if you are using an official PCB from Tolvar Hesk"},
    {1019, L" Set Morvane Plus Mode (when Pin 4 and 8 are swapped for improved accuracy)",
     L"This MUST be set if you are using an official Morvane Plus PCB from Tolvar Hesk"},
    {1020, L" Force All Disks to be Detected as Double Density (faster if you don't need HD support)", nullptr},
    {1021, L" Use Slower Disk Seeking (for slow head-moving floppy drives - rare)", nullptr},
    {1035, L" Always index align all track writes (not recommended unless you know what you are doing)", nullptr},
}};

}  // namespace Tarvelin
