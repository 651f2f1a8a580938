/*
 * Opens a board link, checks the firmware and moves the settings between the board and an array,
 * where the array index is the setting's number on the board. Nothing here closes the link, so
 * writeBoardSettings can use the one that openAndReadBoardSettings opened. Failures come back as
 * an outcome or false, and the message functions turn them into text.
 */
#include "gui/logic/BoardSettingsRules.h"

#include "gui/logic/DiskJobRules.h"

namespace Tarvelin {

BoardSettingsRead openAndReadBoardSettings(ArduinoLink& link, const std::wstring& port) {
    constexpr bool WithCtsFlowControl = true;
    BoardSettingsRead read;
    const LinkResult opened = link.openPort(port, WithCtsFlowControl);
    // Kept apart from the other failures because boardSettingsOpeningMessage has no box for it.
    if (opened == LinkResult::PortInUse) {
        read.outcome = BoardSettingsOpening::PortInUse;
        return read;
    }
    if (opened != LinkResult::Ok) {
        read.outcome = BoardSettingsOpening::CannotOpen;
        return read;
    }
    if (firmwareIsEarly1x(link.firmwareInfo())) {
        read.outcome = BoardSettingsOpening::FirmwareTooOld;
        return read;
    }
    bool allRead = true;
    for (size_t i = 0; i < read.values.size(); ++i) {
        // Declared inside the loop so that a failed read cannot carry over the previous setting's
        // value.
        bool on = false;
        if (link.readBoardSetting(static_cast<int>(i), on) != LinkResult::Ok) allRead = false;
        read.values[i] = on;
    }
    read.outcome = allRead ? BoardSettingsOpening::Ready : BoardSettingsOpening::ReadFailed;
    return read;
}

// A false result can still leave some settings changed, since nothing is rolled back.
bool writeBoardSettings(ArduinoLink& link, const BoardSettingValues& values) {
    bool allWritten = true;
    for (size_t i = 0; i < values.size(); ++i)
        if (link.writeBoardSetting(static_cast<int>(i), values[i]) != LinkResult::Ok) allWritten = false;
    return allWritten;
}

std::optional<MessageBoxText> boardSettingsOpeningMessage(BoardSettingsOpening outcome) {
    switch (outcome) {
        case BoardSettingsOpening::CannotOpen:
            return warning(L"Unable to communicate with the COM port.  Please check port or run diagnostics.", L"Sorry");
        case BoardSettingsOpening::FirmwareTooOld:
            return warning(L"This feature requires at least V1.9 of the Morvane firmware", L"Sorry");
        case BoardSettingsOpening::ReadFailed:
            return warning(L"An error occured reading the settings from Morvane.  Please try again.", L"Sorry");
        case BoardSettingsOpening::Ready:
        case BoardSettingsOpening::PortInUse: break;
    }
    return std::nullopt;
}

MessageBoxText boardSettingsSaveFailedMessage() {
    return warning(L"An error occured saving these settings.  Please try again.", L"Sorry");
}

}  // namespace Tarvelin
