// The real console: keys from a script, single keys from a terminal, and the terminal's own
// settings coming back after a key and when Ctrl-C ends the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/ConsoleIO.h"
#include "console/KeySequence.h"

namespace Tarvelin {
namespace {

// Puts another file on standard input for the length of a test.
class StandardInput {
public:
    explicit StandardInput(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInput() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
    ~Pty() {
        close(master);
        close(slave);
    }
    bool masterHasOutput(int waitMs) const {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN);
    }
};

TEST(StandardConsole, ScriptedInputAnswersOneCharacterAtATimeSkippingLineEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char script[] = "r\ni\r\na";
    ASSERT_EQ(write(fds[1], script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
    close(fds[1]);
    StandardInput input(fds[0]);
    close(fds[0]);
    ConsoleIO& console = standardConsole();
    EXPECT_EQ(console.readKey(), 'r');
    EXPECT_EQ(console.readKey(), 'i');
    EXPECT_EQ(console.readKey(), 'a');
    EXPECT_EQ(console.readKey(), -1);
    EXPECT_EQ(console.readKey(), -1);
}

TEST(StandardConsole, TerminalKeyNeedsNoEnterShowsNoEchoAndRestoresTheTerminal) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    StandardInput input(pty.slave);
    // Press the key once the console has switched the terminal; should it never switch, the
    // key comes with a line end so that the read still ends.
    std::thread typist([&] {
        termios now{};
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            tcgetattr(pty.slave, &now);
        } while ((now.c_lflag & ICANON) && std::chrono::steady_clock::now() < until);
        (void)!write(pty.master, (now.c_lflag & ICANON) ? "y\n" : "y", (now.c_lflag & ICANON) ? 2 : 1);
    });
    EXPECT_EQ(standardConsole().readKey(), 'y');
    typist.join();
    EXPECT_FALSE(pty.masterHasOutput(100)) << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

// Arrows, Home, End and the function keys send ESC and more bytes at once; each is one key that
// answers nothing. ESC alone is Escape. The bytes after a key stay for the next key.
TEST(KeySequence, TheBytesOfOneKeyAreOneKey) {
    struct Case {
        const char* name;
        std::string bytes;
        int key;
        std::string left;
    };
    const int Other = ConsoleKey::Other;
    const std::vector<Case> cases = {
        {"letter", "yn", 'y', "n"},
        {"lone escape", "\x1b", ConsoleKey::Escape, ""},
        {"up", "\x1b[Ay", Other, "y"},
        {"home", "\x1b[H", Other, ""},
        {"end vt", "\x1b[4~n", Other, "n"},
        {"f5", "\x1b[15~", Other, ""},
        {"ctrl-right", "\x1b[1;5Cy", Other, "y"},
        {"f1 xterm", "\x1bOPy", Other, "y"},
        {"f1 console", "\x1b[[Ay", Other, "y"},
        {"alt-y", "\x1byn", Other, "n"},
        {"alt-up", "\x1b\x1b[Ay", Other, "y"},
        {"sequence cut short", "\x1b[1;", Other, ""},
    };
    for (const Case& c : cases) {
        size_t next = 1;
        const int key = keyFromBytes(static_cast<unsigned char>(c.bytes[0]), [&] {
            return next < c.bytes.size() ? static_cast<unsigned char>(c.bytes[next++]) : -1;
        });
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(c.bytes.substr(next), c.left) << c.name;
    }
}

TEST(StandardConsole, KeysThatSendSequencesComeAsOneKeyFromATerminal) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    StandardInput input(pty.slave);
    struct Press {
        std::string bytes;
        int key;
    };
    const std::vector<Press> presses = {
        {"\x1b[A", ConsoleKey::Other},  {"\x1b[1~", ConsoleKey::Other}, {"\x1bOP", ConsoleKey::Other},
        {"\x1b[[A", ConsoleKey::Other}, {"\x1b", ConsoleKey::Escape},   {"y", 'y'},
    };
    // Each press is typed once the console waits for it with the terminal in single-key mode.
    std::atomic<size_t> keysRead{0};
    std::thread typist([&] {
        for (size_t i = 0; i < presses.size() && keysRead < presses.size(); ++i) {
            termios now{};
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                tcgetattr(pty.slave, &now);
            } while ((keysRead < i || (now.c_lflag & ICANON)) && keysRead < presses.size() &&
                     std::chrono::steady_clock::now() < until);
            (void)!write(pty.master, presses[i].bytes.data(), presses[i].bytes.size());
        }
        // Should presses have merged, spare keys end the reads that wait for them.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (keysRead < presses.size() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (keysRead < presses.size()) (void)!write(pty.master, "zzzzzz", 6);
    });
    for (const Press& press : presses) {
        EXPECT_EQ(standardConsole().readKey(), press.key) << press.bytes.substr(1);
        ++keysRead;
    }
    typist.join();
}

TEST(StandardConsole, CtrlCWhileWaitingForAKeyRestoresTheTerminalAndStillEndsTheProgram) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(pty.slave, STDIN_FILENO);
        signal(SIGINT, SIG_DFL);  // a background shell may have handed it down ignored
        standardConsole().readKey();
        _exit(0);
    }
    // Wait until the child has put the terminal into single-key mode.
    termios now{};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tcgetattr(pty.slave, &now);
    } while ((now.c_lflag & ICANON) && std::chrono::steady_clock::now() < until);
    ASSERT_FALSE(now.c_lflag & ICANON) << "the child never switched the terminal";
    kill(child, SIGINT);
    int status = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "Ctrl-C did not end the program";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    ASSERT_EQ(tcgetattr(pty.slave, &now), 0);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_lflag & ECHO);
}

}  // namespace
}  // namespace Tarvelin
