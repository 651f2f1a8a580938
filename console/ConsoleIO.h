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

// What a text is to the user, so the console can place it: the jobs say so, and nothing is
// decided by looking at the words.
enum class TextKind {
    Result,    // final lines, the sector map, questions: always on standard output
    Progress,  // a progress line: "\r..." overwrites the one before, "\n..." scrolls
    Note,      // mode banners, advice, a question the options answered: held back by --quiet
    Warning,   // advice about the job's safety: standard error, held back by --quiet
    Error,     // what went wrong, beside the job's final line: standard error
};

class ConsoleIO {
public:
    virtual ~ConsoleIO() = default;
    // Writes the text as it stands and flushes.
    virtual void print(const std::string& text) = 0;
    // Writes a text of the given kind; a console that tells none apart prints them all.
    virtual void show(TextKind kind, const std::string& text) {
        (void)kind;
        print(text);
    }
    void progress(const std::string& text) { show(TextKind::Progress, text); }
    void note(const std::string& text) { show(TextKind::Note, text); }
    void warning(const std::string& text) { show(TextKind::Warning, text); }
    void error(const std::string& text) { show(TextKind::Error, text); }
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
