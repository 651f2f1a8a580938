// Standard output and the keyboard. Output goes out at once: the progress line overwrites
// itself and must be seen while a track is read. Keys and Ctrl-C come through the platform.
//
// Errors and warnings go to standard error. Where output goes to a file or a pipe, a text that
// would overwrite the line before it is written as a line of its own instead, so a log holds
// one line per track attempt rather than a run of carriage returns; errors written to a file
// are whole lines too, and never continue a line that standard output left open.
#include <cstdio>

#include "console/ConsoleIO.h"
#include "console/Terminal.h"

namespace Tarvelin {
namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string asLine(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isLineEnd(text[begin])) ++begin;
    while (end > begin && (text[end - 1] == ' ' || isLineEnd(text[end - 1]))) --end;
    return text.substr(begin, end - begin) + "\n";
}

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

class StandardConsole final : public ConsoleIO {
public:
    void print(const std::string& text) override { toOutput(text); }

    void show(TextKind kind, const std::string& text) override {
        if (text.empty()) return;
        switch (kind) {
            case TextKind::Error:
            case TextKind::Warning: return toErrors(text);
            case TextKind::Progress:
            case TextKind::Note:
                // A line that would overwrite the one before it starts a line of its own: after a
                // question, say, that left the line open.
                if (!outputToTerminal_ && !text.empty() && text[0] == '\r')
                    return toOutput((atLineStart_ ? "" : "\n") + asLine(text));
                break;
            case TextKind::Result: break;
        }
        toOutput(text);
    }

    int readKey() override {
        std::fflush(stdout);
        return platform::readKeyPress();
    }

    void beginJob() override { platform::beginStoppableJob(); }
    void endJob() override { platform::endStoppableJob(); }
    bool stopRequested() override { return platform::stopRequested(); }
    void setConnecting(bool connecting) override { platform::setConnecting(connecting); }

private:
    void toErrors(const std::string& text) {
        std::fflush(stdout);
        if (!errorsToTerminal_) {
            // A log that takes both streams gets each error on a line of its own.
            if (!outputToTerminal_ && !atLineStart_) toOutput("\n");
            return write(stderr, asLine(text));
        }
        // On the screen both streams share the line. The final lines start with "\r" to cover
        // the progress line; any other text starts a line of its own.
        const bool placesItself = text[0] == '\r' || text[0] == '\n';
        write(stderr, (outputToTerminal_ && !atLineStart_ && !placesItself ? "\n" : "") + text);
        if (outputToTerminal_) atLineStart_ = text.back() == '\n';
    }

    void toOutput(const std::string& text) {
        write(stdout, text);
        if (!text.empty()) atLineStart_ = text.back() == '\n';
    }

    bool atLineStart_ = true;
    const bool outputToTerminal_ = platform::outputIsTerminal();
    const bool errorsToTerminal_ = platform::errorsAreTerminal();
};

}  // namespace

ConsoleIO& standardConsole() {
    static StandardConsole console;
    return console;
}

}  // namespace Tarvelin
