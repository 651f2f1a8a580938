// Naming the application that holds the port.
#include <gtest/gtest.h>

#include "gui/logic/PortHolder.h"

namespace {

using namespace Tarvelin;

// With holdersOnly false the list may contain unrelated programs, so only the two known names are
// reported and "minicom" gives nothing. With it true, a known name still wins over an earlier
// entry ("minicom", "cura" gives Ultimaker Cura), and otherwise the first entry is used. Names
// match whole and without regard to case, with or without ".exe", so "MYCURA.EXE" is no match.
TEST(PortHolder, KnownHoldersKeepTheirNamesAndOthersAreNamedOnlyWhenTheyHoldThePort) {
    const struct {
        std::vector<std::wstring> executables;
        bool holdersOnly;
        std::optional<std::wstring> name;
    } cases[] = {
        {{L"explorer.exe", L"HxCFloppyEmulator.exe", L"cura.exe"}, false, L"HxCFloppyEmulator"},
        {{L"explorer.exe", L"Cura.EXE"}, false, L"Ultimaker Cura"},
        {{L"explorer.exe", L"CURA.EXE.BAK", L"MYCURA.EXE"}, false, std::nullopt},
        {{L"minicom"}, false, std::nullopt},
        {{}, false, std::nullopt},
        {{L"hxcfloppyemulator"}, true, L"HxCFloppyEmulator"},
        {{L"cura"}, true, L"Ultimaker Cura"},
        {{L"minicom", L"cura"}, true, L"Ultimaker Cura"},
        {{L"minicom", L"screen"}, true, L"minicom"},
        {{}, true, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(portHolderName({c.executables, c.holdersOnly}), c.name);
}

// Without a name the text is one general line, with no request to close anything.
TEST(PortHolder, TheMessageNamesTheHolderOrAnotherApplication) {
    EXPECT_EQ(portInUseMessage(L"Ultimaker Cura"),
              L"Unable to connect to this COM port.\n\nUltimaker Cura is using it.\n\nPlease close this application and try again.");
    EXPECT_EQ(portInUseMessage(std::nullopt), L"Unable to connect to this COM port. Another application is using it.");
}

}  // namespace
