/*
 * Turns a console into the two callbacks the hardware diagnostic talks through: one formats a
 * message into a line, the other prints a prompt and loops on readKey until a key it accepts
 * arrives or input ends.
 */
#include "console/DiagnosticCallbacks.h"

#include <cctype>

namespace Tarvelin {
namespace {

constexpr int CarriageReturn = 13, LineFeed = 10, Escape = 27;

}  // namespace

MessageCallback consoleMessageCallback(ConsoleIO& io) {
    // The lambda holds io by reference, so the console must outlive the callback.
    return [&io](bool isError, const std::string& text) {
        io.print(format(isError ? "DIAGNOSTICS FAILED: %s\n" : "%s\n", text.c_str()));
    };
}

QuestionCallback consoleQuestionCallback(ConsoleIO& io) {
    return [&io](bool isQuestion, const std::string& text) {
        io.print(format(isQuestion ? "%s [Y/N]: " : "%s [Enter/ESC]: ", text.c_str()));
        for (;;) {
            const int read = io.readKey();
            // Input that has ended can never answer; "no" stops the diagnostic instead of
            // asking for ever.
            if (read < 0) {
                io.print("\n");
                return false;
            }
            // Folding to capitals first lets the test below name each letter once: 'y' (121)
            // becomes 'Y' (89).
            const int key = std::toupper(read);
            if (key == 'Y' || key == 'N' || key == CarriageReturn || key == LineFeed || key == Escape) {
                io.print(format("%c\n", key));
                return key == 'Y' || key == CarriageReturn || key == LineFeed;
            }
        }
    };
}

}  // namespace Tarvelin
