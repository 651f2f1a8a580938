#pragma once
// The console primitives: text out at once (the progress line overwrites itself) and single
// key presses without echo. Behind an interface so the modes can be tested with scripted keys.
#include <string>

#include "base/Attributes.h"

namespace Tarvelin {

// What readKey gives besides the byte of an ordinary key (1 to 255).
namespace ConsoleKey {
inline constexpr int EndOfInput = -1;  // input has ended: nobody is left to answer
inline constexpr int Stopped = -2;     // the user asked the running job to stop (Ctrl-C)
inline constexpr int Other = 0;        // a key that sends several bytes (arrows, Home, F1): no answer
inline constexpr int Escape = 27;      // Escape on its own
}  // namespace ConsoleKey

class ConsoleIO {
public:
    virtual ~ConsoleIO() = default;
    // Writes the text as it stands and flushes.
    virtual void print(const std::string& text) = 0;
    // One key press, no echo, no Enter. Negative (EndOfInput, Stopped) when nobody answers.
    virtual int readKey() = 0;

    // From beginJob to endJob the first Ctrl-C asks the job to stop instead of ending the
    // program: stopRequested turns true and the job's next callback answers Abort.
    virtual void beginJob() {}
    virtual void endJob() {}
    virtual bool stopRequested() { return false; }
    // While the port is being connected the first Ctrl-C ends the program at once: no motor
    // runs yet, and a silent port would hold the job for many seconds.
    virtual void setConnecting(bool) {}
};

// One job that Ctrl-C may stop, for the length of a scope.
class StoppableJob {
public:
    explicit StoppableJob(ConsoleIO& io) : io_(io) { io_.beginJob(); }
    ~StoppableJob() { io_.endJob(); }
    StoppableJob(const StoppableJob&) = delete;
    StoppableJob& operator=(const StoppableJob&) = delete;

private:
    ConsoleIO& io_;
};

// Standard output and the keyboard. When standard input is not a terminal it reads the next
// character, so scripts can answer.
ConsoleIO& standardConsole();

// printf-style formatting into a std::string ("%ls" takes a const wchar_t*).
std::string format(const char* fmt, ...) MORVANE_PRINTF_FORMAT(1, 2);

}  // namespace Tarvelin
