#pragma once
// The control side of the scripted D2XX library (libmorvane_fuzz_d2xx.so). It has one device,
// "FTDI:FUZZ (Scripted board)", whose replies are a script: a list of deliveries, each either
// bytes that arrive together or a silence.
//
//   delivery header h     what arrives
//     0                   nothing: the read waiting now times out
//     1 .. 239            the next h bytes of the script (fewer when the script ends)
//     240 .. 255          the next byte, (h - 239) x 1024 times: a long stream from a short input
//
// A delivery arrives when the PC reads and nothing is queued, so the board always answers
// what the PC last sent; a purge drops what is queued. Once the script is used up the board
// is silent. Reads and writes return at once; the time-outs they would have waited and the
// pauses reported with ScriptedD2xx_Pause add up as board time, the measure of how long the
// exchange would have lasted against a real board.
#include <cstddef>
#include <cstdint>

extern "C" {

enum ScriptedD2xxCts : uint8_t {
    ScriptedCtsFollowsWire = 0,  // high after "&1", low after "&2", as a working board
    ScriptedCtsStuckHigh = 1,
    ScriptedCtsStuckLow = 2,
    ScriptedCtsUnreadable = 3,   // FT_GetModemStatus fails
};

struct ScriptedD2xxRun {
    const uint8_t* script;
    size_t size;
    uint32_t failingWrite;  // the n-th write (1-based) takes nothing; 0: every write is taken
    ScriptedD2xxCts cts;
};

struct ScriptedD2xxStats {
    uint64_t boardTimeMs;
    uint64_t writes;
    uint64_t bytesWritten;
    int openHandles;
};

// Starts a run: the script is read in place and must outlive it.
void ScriptedD2xx_Start(const ScriptedD2xxRun* run);
void ScriptedD2xx_Pause(uint64_t ms);
void ScriptedD2xx_Stats(ScriptedD2xxStats* out);
}

inline constexpr const char* ScriptedD2xxPortName = "FTDI:FUZZ (Scripted board)";
