// Naming the application that holds the port, and finding it through /proc.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

// A child process of this test program that opens the port, optionally locks it, and waits.
class HoldingChild {
public:
    HoldingChild(const std::string& path, bool lock) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0 && lock) flock(fd, LOCK_EX | LOCK_NB);
            const char byte = fd >= 0 ? '1' : '0';
            [[maybe_unused]] ssize_t written = write(ready[1], &byte, 1);
            pause();
            _exit(0);
        }
        char byte = 0;
        if (read(ready[0], &byte, 1) == 1) ok_ = byte == '1';
        close(ready[0]);
        close(ready[1]);
    }
    ~HoldingChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

std::wstring ownExecutableName() {
    return fromUtf8(std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

TEST(PortHolder, FindsTheProcessThatHoldsThePortsDevice) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::wstring port = fromUtf8(name);

    // This process has the device open itself and is never named.
    EXPECT_TRUE(findPortHolders(port).executables.empty());

    for (bool lock : {true, false}) {
        HoldingChild child(name, lock);
        ASSERT_TRUE(child.ok());
        const PortHolderSearch search = findPortHolders(port);
        EXPECT_TRUE(search.holdersOnly);
        ASSERT_EQ(search.executables.size(), 1u) << "lock " << lock;
        EXPECT_EQ(search.executables[0], ownExecutableName());
        EXPECT_EQ(portHolderName(search), ownExecutableName());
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
