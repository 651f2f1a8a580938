// Naming the application that holds the port, and finding it through /proc.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include "PortHoldingChild.h"
#include "base/WideText.h"
#include "gui/PortHolders.h"
#include "gui/logic/PortHolder.h"

namespace {

using namespace Tarvelin;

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

TEST(PortHolder, TheMessageNamesTheHolderOrAnotherApplication) {
    EXPECT_EQ(portInUseMessage(L"Ultimaker Cura"),
              L"Unable to connect to this COM port.\n\nUltimaker Cura is using it.\n\nPlease close this application and try again.");
    EXPECT_EQ(portInUseMessage(std::nullopt), L"Unable to connect to this COM port. Another application is using it.");
}

TEST(PortHolder, FindsTheProcessThatHoldsThePortsDevice) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::wstring port = fromUtf8(name);

    // This process has the device open itself and is never named.
    EXPECT_TRUE(findPortHolders(port).executables.empty());

    for (bool lock : {true, false}) {
        morvane_test::PortHoldingChild child(name, lock);
        ASSERT_TRUE(child.ok());
        const PortHolderSearch search = findPortHolders(port);
        EXPECT_TRUE(search.holdersOnly);
        ASSERT_EQ(search.executables.size(), 1u) << "lock " << lock;
        EXPECT_EQ(search.executables[0], fromUtf8(morvane_test::PortHoldingChild::executableName()));
        EXPECT_EQ(portHolderName(search), fromUtf8(morvane_test::PortHoldingChild::executableName()));
    }
    close(slave);
    close(master);
}

TEST(PortHolder, PortsWithoutADeviceNodeHaveNoHolders) {
    EXPECT_TRUE(findPortHolders(L"FTDI:A1 (FT232R USB UART)").executables.empty());
    EXPECT_TRUE(findPortHolders(L"/dev/morvane-no-such-port").executables.empty());
    EXPECT_FALSE(portHolderName(findPortHolders(L"/dev/morvane-no-such-port")));
}

}  // namespace
