// Standard output and the keyboard. Output goes out at once: the progress line overwrites
// itself and must be seen while a track is read. Keys and Ctrl-C come through the platform.
#include <cstdio>

#include "console/ConsoleIO.h"
#include "console/Terminal.h"

namespace Tarvelin {
namespace {

class StandardConsole final : public ConsoleIO {
public:
    void print(const std::string& text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    int readKey() override {
        std::fflush(stdout);
        return platform::readKeyPress();
    }

    void beginJob() override { platform::beginStoppableJob(); }
    void endJob() override { platform::endStoppableJob(); }
    bool stopRequested() override { return platform::stopRequested(); }
    void setConnecting(bool connecting) override { platform::setConnecting(connecting); }
};

}  // namespace

ConsoleIO& standardConsole() {
    static StandardConsole console;
    return console;
}

}  // namespace Tarvelin
