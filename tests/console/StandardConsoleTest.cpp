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

#include <chrono>
#include <thread>

#include "console/ConsoleIO.h"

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
