#pragma once
// The console primitives: text out at once (the progress line overwrites itself) and single
// key presses without echo. Behind an interface so the modes can be tested with scripted keys.
#include <string>

#include "base/Attributes.h"

namespace Tarvelin {

class ConsoleIO {
public:
    virtual ~ConsoleIO() = default;
    // Writes the text as it stands and flushes.
    virtual void print(const std::string& text) = 0;
    // One key press, no echo, no Enter. Returns -1 when input has ended.
    virtual int readKey() = 0;
};

// Standard output and the keyboard. When standard input is not a terminal it reads the next
// character, so scripts can answer.
ConsoleIO& standardConsole();

// printf-style formatting into a std::string ("%ls" takes a const wchar_t*).
std::string format(const char* fmt, ...) MORVANE_PRINTF_FORMAT(1, 2);

}  // namespace Tarvelin
