// Keys and Ctrl-C on a Windows console.
//
// A key is read as a console input event: nothing is echoed and no Enter is needed, and the
// console's mode is left as it is, so there is nothing to put back afterwards. Keys that type no
// character (arrows, Home, F1) are one ConsoleKey::Other; Shift, Ctrl and the like on their own
// are no key press. When standard input is not a console, the next byte of it is the answer;
// line ends are skipped so a script may put each answer on a line of its own.
//
// Ctrl-C during a job must not leave the drive's motor running or cut a track write in two: the
// first one only asks the job to stop, which its next callback turns into Abort. A second one
// gives that path a moment (GraceMs) to finish what it started, the files it was writing above
// all, and ends the program when the job still runs after it; a third, or Ctrl-C outside a job,
// goes on to the system's handler, which ends the program. The handler runs on a thread of its
// own, so it only touches atomics and events.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "console/ConsoleIO.h"
#include "console/Terminal.h"

namespace Tarvelin::platform {
namespace {

struct InterruptState {
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> connecting{false};
    std::atomic<int> interrupts{0};
    HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);    // set while a stop is asked
    HANDLE jobEndedEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set while no job runs
};

// Long enough for the track in hand (three revolutions of a flux read) and the files' ending.
constexpr DWORD GraceMs = 2000;

InterruptState& interruptState() {
    static InterruptState state;
    return state;
}

BOOL WINAPI onConsoleControl(DWORD event) {
    InterruptState& state = interruptState();
    if (event != CTRL_C_EVENT || !state.jobRunning.load() || state.connecting.load()) return FALSE;
    const int before = state.interrupts.fetch_add(1);
    if (before == 0) {
        SetEvent(state.stopEvent);
        return TRUE;
    }
    // The program ends either way; a job that ends within the moment ends it by its own path.
    if (before == 1 && WaitForSingleObject(state.jobEndedEvent, GraceMs) == WAIT_OBJECT_0) return TRUE;
    return FALSE;
}

// How often a wait on a pipe looks whether a byte came (pipes cannot be waited on).
constexpr DWORD PipePollMs = 10;

bool isModifierOnly(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
            return true;
        default:
            return false;
    }
}

int readConsoleKey(HANDLE input) {
    const HANDLE waits[] = {input, interruptState().stopEvent};
    for (;;) {
        if (stopRequested()) return ConsoleKey::Stopped;
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1) continue;
        if (woken != WAIT_OBJECT_0) return ConsoleKey::EndOfInput;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) return ConsoleKey::EndOfInput;
        if (got != 1 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (!key.bKeyDown || isModifierOnly(key.wVirtualKeyCode)) continue;
        const wchar_t typed = key.uChar.UnicodeChar;
        // The answers are ASCII; a key that types something else answers nothing either.
        return typed > 0 && typed < 0x80 ? static_cast<int>(typed) : ConsoleKey::Other;
    }
}

// The next byte of input that is not a console: a pipe is looked at until a byte waits (a stop
// request can end the wait), a file or device is read.
int readInputByte(HANDLE input) {
    const bool pipe = GetFileType(input) == FILE_TYPE_PIPE;
    for (;;) {
        if (stopRequested()) return ConsoleKey::Stopped;
        if (pipe) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return ConsoleKey::EndOfInput;
            if (waiting == 0) {
                WaitForSingleObject(interruptState().stopEvent, PipePollMs);
                continue;
            }
        }
        unsigned char byte = 0;
        DWORD got = 0;
        if (!ReadFile(input, &byte, 1, &got, nullptr) || got != 1) return ConsoleKey::EndOfInput;
        return byte;
    }
}

}  // namespace

int readKeyPress() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return ConsoleKey::EndOfInput;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) return readConsoleKey(input);
    for (;;) {
        const int key = readInputByte(input);
        if (key != '\n' && key != '\r') return key;
    }
}

void beginStoppableJob() {
    InterruptState& state = interruptState();
    state.interrupts.store(0);
    ResetEvent(state.stopEvent);
    ResetEvent(state.jobEndedEvent);
    state.jobRunning.store(true);
    static const bool installed = SetConsoleCtrlHandler(onConsoleControl, TRUE) != FALSE;
    (void)installed;
}

void setConnecting(bool connecting) { interruptState().connecting.store(connecting); }

bool outputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool errorsAreTerminal() { return _isatty(_fileno(stderr)) != 0; }

void endStoppableJob() {
    InterruptState& state = interruptState();
    state.jobRunning.store(false);
    ResetEvent(state.stopEvent);
    SetEvent(state.jobEndedEvent);
}

bool stopRequested() {
    const InterruptState& state = interruptState();
    return state.jobRunning.load() && state.interrupts.load() > 0;
}

}  // namespace Tarvelin::platform
