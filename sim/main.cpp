// morvane-sim: the virtual board as a program of its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "sim/VirtualBoard.h"

namespace {

volatile std::sig_atomic_t quit = 0;
void onSignal(int) { quit = 1; }

const char* const Usage =
    "Usage: morvane-sim [options]\n"
    "A virtual Morvane board with drive and disk on a pseudo-terminal.\n"
    "\n"
    "  --help                 this text\n"
    "  --link PATH            make PATH a symbolic link to the pseudo-terminal\n"
    "  --firmware X.Y[.B]     firmware version (default 1.9.22)\n"
    "  --comma                version text V1,9 (modded for disk-change support)\n"
    "  --features N           feature bits sent after \"@\" (default 8)\n"
    "  --spare N              second byte of the feature reply (default 0)\n"
    "  --feature-bytes N      send only N of the three feature bytes\n"
    "  --version-text TEXT    4-byte version text instead of Vx.y (e.g. V0.9, V1-9)\n"
    "  --noise TEXT           bytes sent before the answer to \"?\"\n"
    "  --silent               never answer anything\n"
    "  --garbage              answer \"?\" with an endless run of stray bytes\n";

bool parseVersion(const char* text, sim::FirmwareSpec& fw) {
    int ma = 0, mi = 0, bu = -1;
    int n = std::sscanf(text, "%d.%d.%d", &ma, &mi, &bu);
    if (n < 2 || ma < 1 || ma > 9 || mi < 0 || mi > 9) return false;
    fw.major = ma;
    fw.minor = mi;
    if (n == 3) fw.build = bu;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sim::BoardConfig config;
    std::string linkPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "morvane-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == "--link") {
            linkPath = value();
        } else if (a == "--firmware") {
            if (!parseVersion(value(), config.firmware)) {
                std::fprintf(stderr, "morvane-sim: bad firmware version\n");
                return 2;
            }
        } else if (a == "--comma") {
            config.firmware.commaSeparator = true;
        } else if (a == "--features") {
            config.firmware.features = uint8_t(std::strtoul(value(), nullptr, 0));
        } else if (a == "--spare") {
            config.firmware.spare = uint8_t(std::strtoul(value(), nullptr, 0));
        } else if (a == "--feature-bytes") {
            config.firmware.featureReplyBytes = std::atoi(value());
        } else if (a == "--version-text") {
            config.link.versionOverride = value();
        } else if (a == "--noise") {
            config.link.noiseBeforeVersion = value();
        } else if (a == "--silent") {
            config.link.silent = true;
        } else if (a == "--garbage") {
            config.link.streamGarbage = true;
        } else {
            std::fprintf(stderr, "morvane-sim: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    sim::VirtualBoard board(config);
    std::string error;
    if (!board.start(&error)) {
        std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
        return 1;
    }
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(board.devicePath().c_str(), linkPath.c_str()) != 0) {
            std::fprintf(stderr, "morvane-sim: cannot link %s: %s\n", linkPath.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", board.devicePath().c_str());
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!quit) ::pause();
    board.stop();
    if (!linkPath.empty()) ::unlink(linkPath.c_str());
    return 0;
}
