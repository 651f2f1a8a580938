// The console's board-settings modes: listing the five EEPROM settings and switching one.
#include <cstddef>

#include "board/BoardSettings.h"
#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

// Setting names match as the command words do: same length, A to Z folded.
int findSetting(const std::wstring& name) {
    for (size_t i = 0; i < BoardSettings.size(); ++i)
        if (isModeWord(name, BoardSettings[i].name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

void showBoardSettings(ArduinoLink& link, ConsoleIO& io) {
    for (size_t i = 0; i < BoardSettings.size(); ++i) {
        const BoardSetting& setting = BoardSettings[i];
        bool on = false;
        // A setting that cannot be read counts as off; the listing always has every line.
        if (link.readBoardSetting(static_cast<int>(i), on) != LinkResult::Ok) on = false;
        io.print(std::string("[") + (on ? "X" : " ") + "] " + toUtf8(std::wstring(setting.name)) + " \t" +
                 std::string(setting.description) + "\n");
    }
    io.print("\n");
}

bool openSettingsLink(ArduinoLink& link, const std::wstring& portName, ConsoleIO& io) {
    constexpr bool WithCtsFlowControl = true;
    if (link.openPort(portName, WithCtsFlowControl) != LinkResult::Ok) {
        io.error("Unable to connect to device: \n" + link.lastResultText() + noBoardLine(link, portName));
        return false;
    }
    if (!firmwareHas(link.firmwareInfo(), FirmwareGate::Eeprom)) {
        io.error("This feature requires firmware V1.9\n");
        return false;
    }
    return true;
}

ExitCode setBoardSetting(const std::wstring& portName, const std::wstring& name, bool on, ConsoleIO& io) {
    io.print("Attempting to set settings to device on port: " + toUtf8(portName) + "\n\n");
    ArduinoLink link;
    if (!openSettingsLink(link, portName, io)) return ExitCode::Failed;
    const int index = findSetting(name);
    if (index < 0) {
        io.error("Setting " + toUtf8(name) + " was not found.\n\n");
        return ExitCode::Failed;
    }
    const LinkResult written = link.writeBoardSetting(index, on);
    // Also after a failed write: the listing shows what the board really holds now.
    io.print("Settng Set.  Current settings are now:\n\n");
    showBoardSettings(link, io);
    return written == LinkResult::Ok ? ExitCode::Success : ExitCode::Failed;
}

}  // namespace Tarvelin
