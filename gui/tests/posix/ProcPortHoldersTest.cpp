// Finding the processes that hold a port's device through /proc.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PortHoldingChild.h"
#include "base/WideText.h"
#include "gui/PortHolders.h"

namespace {

using namespace Tarvelin;

TEST(ProcPortHolders, FindsTheProcessThatHoldsThePortsDevice) {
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

TEST(ProcPortHolders, PortsWithoutADeviceNodeHaveNoHolders) {
    EXPECT_TRUE(findPortHolders(L"FTDI:A1 (FT232R USB UART)").executables.empty());
    EXPECT_TRUE(findPortHolders(L"/dev/morvane-no-such-port").executables.empty());
    EXPECT_FALSE(portHolderName(findPortHolders(L"/dev/morvane-no-such-port")));
}

// A "sleep" process that got the port's device open from its parent, as a terminal program
// started on a port would hold it, without a lock.
class SleepHoldingThePort {
public:
    explicit SleepHoldingThePort(const std::string& path) {
        pid_ = fork();
        if (pid_ == 0) {
            if (open(path.c_str(), O_RDWR | O_NOCTTY) < 0) _exit(1);
            execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(1);
        }
        for (int i = 0; i < 200 && !running(); ++i) usleep(10000);
    }
    ~SleepHoldingThePort() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec).filename() == "sleep";
    }

private:
    pid_t pid_ = -1;
};

TEST(ProcPortHolders, TheLockOwnerComesBeforeTheOtherHolders) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    SleepHoldingThePort terminal(name);  // started first, so the lower process number
    ASSERT_TRUE(terminal.running());
    morvane_test::PortHoldingChild locker(name, true);
    ASSERT_TRUE(locker.ok());
    const PortHolderSearch search = findPortHolders(fromUtf8(name));
    EXPECT_EQ(search.executables,
              (std::vector<std::wstring>{fromUtf8(morvane_test::PortHoldingChild::executableName()), L"sleep"}));
    close(slave);
    close(master);
}

}  // namespace
