// Standard output and the keyboard.
//
// Output goes out at once: the progress line overwrites itself and must be seen while a
// track is read. A key is read from a terminal in non-canonical mode without echo, so one
// press answers without Enter; the terminal's own settings come back after every key, at
// exit and when a signal ends the program (Ctrl-C stays a signal, it is the user's way out).
// When standard input is not a terminal, the next character of it is the answer; line ends
// are skipped so a script may put each answer on a line of its own. End of input gives -1.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/ConsoleIO.h"

namespace Tarvelin {
namespace {

// The one piece of process-wide state: what a signal handler needs to put the terminal back.
struct SavedTerminal {
    termios settings{};
    volatile sig_atomic_t active = 0;
};

SavedTerminal& savedTerminal() {
    static SavedTerminal saved;
    return saved;
}

void restoreTerminal() {
    SavedTerminal& saved = savedTerminal();
    if (saved.active) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved.settings);
        saved.active = 0;
    }
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreAndReraise(int signalNumber) {
    restoreTerminal();  // tcsetattr is async-signal-safe
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Checked before every key, so a handler that someone else reset gets put back; signals the
// parent set to be ignored (nohup, background jobs) stay ignored.
void installRestoreHandlers() {
    for (int signalNumber : EndingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = restoreAndReraise;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
    static const bool atExit = std::atexit(restoreTerminal) == 0;
    (void)atExit;
}

// Returns the byte read, or -1 at end of input or on a read error.
int readByte() {
    unsigned char byte = 0;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

int readKeyFromTerminal() {
    SavedTerminal& saved = savedTerminal();
    termios original{};
    if (tcgetattr(STDIN_FILENO, &original) != 0) return readByte();
    installRestoreHandlers();
    termios keyMode = original;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    saved.settings = original;
    saved.active = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    int key = readByte();
    restoreTerminal();
    return key;
}

class StandardConsole final : public ConsoleIO {
public:
    void print(const std::string& text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    int readKey() override {
        std::fflush(stdout);
        if (isatty(STDIN_FILENO)) return readKeyFromTerminal();
        for (;;) {
            int key = readByte();
            if (key != '\n' && key != '\r') return key;
        }
    }
};

}  // namespace

ConsoleIO& standardConsole() {
    static StandardConsole console;
    return console;
}

}  // namespace Tarvelin
