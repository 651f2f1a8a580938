// Keys and Ctrl-C on a POSIX terminal.
//
// A key is read from a terminal in non-canonical mode without echo, so one press answers
// without Enter; the terminal's own settings come back after every key, at exit and when a
// signal ends the program. When standard input is not a terminal, the next character of it is
// the answer; line ends are skipped so a script may put each answer on a line of its own.
//
// Ctrl-C during a job must not leave the drive's motor running or cut a track write in two: the
// first one only sets a flag that the job's next callback turns into Abort, so the job ends
// through its own path. SIGTERM and SIGHUP (a kill, a service manager, a closed terminal) are
// taken the same way. A second one gives that path a moment (GraceMilliseconds) to finish what it
// started, the files it was writing above all, and ends the program when the moment is over and
// the job still runs (a board that stopped answering in the middle of a track); a third, one
// outside a job, or one while the port is still being connected (the motor is not on yet, and a
// silent port would hold the job for many seconds) ends the program at once.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/ConsoleIO.h"
#include "console/KeySequence.h"
#include "console/Terminal.h"

namespace Tarvelin::platform {
namespace {

// Process-wide by nature: what a signal handler needs. The handler touches only these.
struct SignalState {
    termios savedTerminal{};
    volatile sig_atomic_t terminalSaved = 0;
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> connecting{false};
    std::atomic<int> interrupts{0};
    std::atomic<int> endingSignal{0};  // the signal that ends the program once the grace is over
    timer_t graceTimer{};
    std::atomic<bool> graceTimerMade{false};  // set once, before a job starts
};

// Long enough for the track in hand (three revolutions of a flux read) and the files' ending.
constexpr long GraceMilliseconds = 2000;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

SignalState& signalState() {
    static SignalState state;
    return state;
}

void restoreTerminal() {
    SignalState& state = signalState();
    if (state.terminalSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &state.savedTerminal);
        state.terminalSaved = 0;
    }
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void endAtOnce(int signalNumber) {
    restoreTerminal();  // tcsetattr, signal and raise are async-signal-safe
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// timer_settime is async-signal-safe; the timer was made outside any handler.
bool setGraceTimer(long milliseconds) {
    SignalState& state = signalState();
    if (!state.graceTimerMade.load()) return false;
    itimerspec when{};
    when.it_value.tv_sec = milliseconds / 1000;
    when.it_value.tv_nsec = milliseconds % 1000 * 1'000'000;
    return timer_settime(state.graceTimer, 0, &when, nullptr) == 0;
}

extern "C" void onEndingSignal(int signalNumber) {
    SignalState& state = signalState();
    const bool stopsTheJob = signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP;
    if (stopsTheJob && state.jobRunning.load() && !state.connecting.load()) {
        const int before = state.interrupts.fetch_add(1);
        if (before == 0) return;
        if (before == 1) {
            state.endingSignal.store(signalNumber);
            if (setGraceTimer(GraceMilliseconds)) return;
        }
    }
    endAtOnce(signalNumber);
}

// The grace after a second signal is over: a job that has not ended by now cannot.
extern "C" void onGraceOver(int) {
    SignalState& state = signalState();
    if (state.jobRunning.load()) endAtOnce(state.endingSignal.load());
}

// Checked before every key and job, so a handler that someone else reset gets put back;
// signals the parent set to be ignored (nohup, background jobs) stay ignored. SA_RESTART keeps
// output and file writes going; the waits for a key use poll, which a signal always ends.
void installSignalHandlers() {
    for (int signalNumber : EndingSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
    static const bool atExit = std::atexit(restoreTerminal) == 0;
    (void)atExit;
    SignalState& state = signalState();
    if (!state.graceTimerMade.load()) {
        struct sigaction action {};
        action.sa_handler = onGraceOver;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        state.graceTimerMade.store(sigaction(SIGALRM, &action, nullptr) == 0 &&
                                   timer_create(CLOCK_MONOTONIC, &event, &state.graceTimer) == 0);
    }
}

constexpr int WaitForever = -1;
constexpr int NoByteYet = -3;

// The next byte of standard input within timeoutMs; EndOfInput at the end or on an error,
// Stopped when the job was asked to stop, NoByteYet when the time ran out.
int readByte(int timeoutMs) {
    for (;;) {
        if (stopRequested()) return ConsoleKey::Stopped;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return NoByteYet;
        unsigned char byte = 0;
        const ssize_t got = ready > 0 ? ::read(STDIN_FILENO, &byte, 1) : -1;
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return ConsoleKey::EndOfInput;
    }
}

int readKeyFromTerminal() {
    SignalState& state = signalState();
    termios original{};
    if (tcgetattr(STDIN_FILENO, &original) != 0) return readByte(WaitForever);
    installSignalHandlers();
    termios keyMode = original;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    state.savedTerminal = original;
    state.terminalSaved = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
    int key = readByte(WaitForever);
    if (key >= 0) key = keyFromBytes(key, [] { return readByte(KeySequenceGapMs); });
    restoreTerminal();
    return key;
}

}  // namespace

int readKeyPress() {
    if (isatty(STDIN_FILENO)) return readKeyFromTerminal();
    for (;;) {
        const int key = readByte(WaitForever);
        if (key != '\n' && key != '\r') return key;
    }
}

void beginStoppableJob() {
    SignalState& state = signalState();
    state.interrupts.store(0);
    state.connecting.store(false);
    state.jobRunning.store(true);
    installSignalHandlers();
}

void endStoppableJob() {
    setGraceTimer(0);
    signalState().jobRunning.store(false);
}

void setConnecting(bool connecting) { signalState().connecting.store(connecting); }

bool outputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool errorsAreTerminal() { return isatty(STDERR_FILENO) == 1; }

bool stopRequested() {
    const SignalState& state = signalState();
    return state.jobRunning.load() && state.interrupts.load() > 0;
}

}  // namespace Tarvelin::platform
