// morvane-sim: the virtual board as a program of its own.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/DiskImages.h"
#include "sim/VirtualBoard.h"

namespace {

// The type a signal handler may write; volatile makes the main loop read it again on every pass.
volatile std::sig_atomic_t quit = 0;
// Only sets the flag, since closing the terminal, saving the disk and removing the link are not
// allowed inside a handler. main() does them once its loop ends.
void onSignal(int) { quit = 1; }

// The defaults quoted here are mostly not set in main(), which changes a configuration field only
// when its option is given. A changed default in the configuration types needs its text changed
// here too.
const char* const Usage =
    "Usage: morvane-sim [options]\n"
    "A virtual Morvane board with drive and disk on a pseudo-terminal. Prints the device\n"
    "path once the board answers, then serves it until Ctrl-C, SIGTERM or SIGHUP.\n"
    "\n"
    "Connection:\n"
    "  --help                  this text\n"
    "  --link PATH             make PATH a symbolic link to the pseudo-terminal once the board\n"
    "                          answers (an old link there goes at once); removed at the end\n"
    "  --wire-log FILE         write both directions of the wire to FILE, timestamped\n"
    "  --realtime              pace at the disk's rate and 2,000,000 bit/s (default: as fast as possible)\n"
    "Disk (default: a blank double-density disk):\n"
    "  --adf FILE              AmigaDOS disk built from an ADF image (DD or HD by its size)\n"
    "  --scp FILE              flux disk from an SCP image (first revolution of each track)\n"
    "  --turn SEED             every track of the disk turned at random, as a drive that wrote\n"
    "                          each from wherever its head was leaves it (a sector across the index)\n"
    "  --blank | --blank-hd    unformatted disk without any flux, DD or HD media\n"
    "  --noise | --noise-hd    unformatted disk of random flux, DD or HD media\n"
    "  --save FILE.scp         save the disk as an SCP image at the end, before the link goes\n"
    "  --eeprom FILE           keep the 12 EEPROM bytes in FILE across runs\n"
    "Firmware:\n"
    "  --firmware X.Y[.B]      firmware version (default 1.9.22)\n"
    "  --comma                 version text V1,9 (modded for disk-change support)\n"
    "  --features N            feature bits sent after \"@\" (default 8; 0x prefix for hex)\n"
    "  --spare N               second byte of the feature reply (default 0)\n"
    "  --feature-bytes N       send only N of the three feature bytes\n"
    "  --fixed-features        feature bits ignore the settings stored in the EEPROM\n"
    "  --unknown-disk-state    seeks report \"x\" for the disk-present byte\n"
    "  --board classic|plus    the board's wiring, as the board-type test (\"&6\") detects it\n"
    "                          (default: as the PLUS setting and feature bit 4 configure it)\n"
    "Link faults:\n"
    "  --version-text TEXT     4-byte version text instead of Vx.y (e.g. V0.9, V1-9)\n"
    "  --version-noise TEXT    bytes sent before the answer to \"?\"\n"
    "  --silent                never answer anything\n"
    "  --garbage               answer \"?\" with an endless run of stray bytes\n"
    "  --silence-after N       nothing reaches the PC after N bytes (adapter unplugged)\n"
    "  --corrupt-every N       every Nth byte to the PC has a bit flipped\n"
    "  --slow-adapter          the transfer-speed test fails\n"
    "  --cts-fault             CTS stays low whatever the CTS test asks for\n"
    "  --write-status C        status after every write: 1, X, Y or Z\n"
    "Drive and disk faults:\n"
    "  --no-disk               no disk in the drive\n"
    "  --write-protected       the disk is write protected\n"
    "  --remove-after N        the disk is pulled once N commands were served\n"
    "  --remove-at SECONDS     the disk is pulled at this time of the drive's clock\n"
    "  --swap-disk-after S     once the PC polls for the disk (two disk checks in a row), the\n"
    "                          disk is taken out S seconds later and put back S seconds after\n"
    "                          that (wall clock; once), as a user does for a disk-change test\n"
    "  --swap-to-writable      the disk put back by --swap-disk-after is write enabled\n"
    "  --no-track0             rewinding never finds track 0\n"
    "  --seek-fail CYL|all     seeks to CYL (or every seek) fail\n"
    "  --no-index              the drive gives no index pulses\n"
    "  --no-erase CYL|all      erasing leaves the flux of cylinder CYL (or of every cylinder)\n"
    "  --rpm R                 spindle speed (default 300)\n"
    "  --rpm-jitter J          +- spread of the speed per revolution\n"
    "  --bad-sector C:H:S      sector S of cylinder C, head H (0 lower) is corrupt on every read\n"
    "  --flaky-sector C:H:S:N  ... is corrupt on the first N reads of its track\n"
    "  --weak-sector C:H:S     ... has weak bits: random flips on every read\n"
    "  --missing-sector C:H:S  ... has its sync marks destroyed\n"
    "  --flux-only-sector C:H:S  ... is corrupt in every track read, clean in the flux stream\n";

// Accepts X.Y or X.Y.B, with X from 1 to 9 and Y from 0 to 9, so each fills one digit of the
// version text. "1.9" converts two numbers and leaves the build as it was; "1.9.22" converts three
// and sets it to 22. On failure fw is untouched.
bool parseVersion(const char* text, sim::FirmwareSpec& fw) {
    int ma = 0, mi = 0, bu = -1;
    int n = std::sscanf(text, "%d.%d.%d", &ma, &mi, &bu);
    if (n < 2 || ma < 1 || ma > 9 || mi < 0 || mi > 9) return false;
    fw.major = ma;
    fw.minor = mi;
    if (n == 3) fw.build = bu;
    return true;
}

// Reads C:H:S with an optional fourth number, the count of reads, which stays 1 when absent. With
// withReads set the fourth is required: "40:1:3:2" passes, "40:1:3" does not. On failure f is
// untouched.
bool parseSector(const char* text, sim::SectorFault::Kind kind, bool withReads, sim::SectorFault& f) {
    int c, h, s, n = 1;
    int got = std::sscanf(text, "%d:%d:%d:%d", &c, &h, &s, &n);
    // The count of converted numbers is tested first, because c, h and s hold nothing until sscanf
    // has filled them. Sectors run to 21 since a high-density AmigaDOS track has 22; a
    // double-density one has 11.
    if (got < 3 || (withReads && got < 4) || c < 0 || c >= sim::Cylinders || h < 0 || h > 1 || s < 0 || s > 21)
        return false;
    f = {c, h, s, kind, n};
    return true;
}

// Ends the program with status 2, while failures from the board's start onwards give 1. std::exit
// does not destroy main()'s local objects, so this is used only before the board's thread runs.
[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "morvane-sim: %s\n", text.c_str());
    std::exit(2);
}

bool isLink(const std::string& path) {
    struct stat facts {};
    // lstat looks at the link itself; stat would follow it and report the terminal or file behind
    // it.
    return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

// A link whose target is gone still counts as existing, because lstat does not follow it. main()
// needs that to notice the link of a board that was killed.
bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// Where a link leads, or "" when path is none.
std::string linkTarget(const std::string& path) {
    // readlink adds no terminating zero, so the string is built from the returned length. An
    // error, such as a path that is no link, gives the empty string.
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, size_t(length));
}

// The link to the board's terminal appears in one step, and only once the board answers: a
// script that waits for it never finds a link to another board, nor one that is not ready.
bool makeLink(const std::string& linkPath, const std::string& device, std::string& error) {
    // The temporary name lies beside the final one, so the rename stays within one file system,
    // and it carries the process id, so two simulators given the same link do not share it. A
    // leftover of that name is removed first, as symlink fails when the name exists.
    const std::string fresh = linkPath + ".new-" + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    // rename replaces an existing link in one step, so the name never leads nowhere in between. If
    // symlink fails, rename is not tried.
    if (::symlink(device.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), linkPath.c_str()) != 0) {
        // The message is built before the clean-up below, which could change errno.
        error = "cannot link " + linkPath + ": " + std::strerror(errno);
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Options are first gathered into the configuration and a few locals, and nothing is opened or
// loaded until all of them have been read. Then the old link goes, the disk is loaded and turned,
// and the board starts. The new link and the printed path come last, since they tell the outside
// that the board is ready. The end runs the other way: stop the board, save the disk, remove the
// link.
int main(int argc, char** argv) {
    sim::BoardConfig config;
    std::string linkPath, savePath, wireLog, adf, scp;
    int blank = 0, noise = 0;  // 1 DD, 2 HD
    // Negative means no turning; 0 is a valid seed.
    long turnSeed = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option. Each call consumes one argument, so a branch calls it once and keeps the
        // result if it needs it twice.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) die(a + " needs a value");
            return argv[++i];
        };
        // Base 0 takes the notation from the prefix: 16 and 0x10 are the same number, and a
        // leading 0 means octal.
        auto number = [&]() { return std::strtol(value(), nullptr, 0); };
        sim::SectorFault sf;
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            // Ends at once, before any later option is looked at and before a link or disk is
            // touched.
            return 0;
        } else if (a == "--link") linkPath = value();
        else if (a == "--wire-log") wireLog = value();
        else if (a == "--realtime") config.realtime = true;
        else if (a == "--adf") adf = value();
        else if (a == "--scp") scp = value();
        else if (a == "--turn") turnSeed = number();
        else if (a == "--blank") blank = 1;
        else if (a == "--blank-hd") blank = 2;
        else if (a == "--noise") noise = 1;
        else if (a == "--noise-hd") noise = 2;
        else if (a == "--save") savePath = value();
        else if (a == "--eeprom") config.eepromFile = value();
        else if (a == "--firmware") {
            if (!parseVersion(value(), config.firmware)) die("bad firmware version (X.Y or X.Y.B)");
        } else if (a == "--comma") config.firmware.commaSeparator = true;
        else if (a == "--features") config.firmware.features = uint8_t(number());
        else if (a == "--spare") config.firmware.spare = uint8_t(number());
        else if (a == "--feature-bytes") config.firmware.featureReplyBytes = int(number());
        else if (a == "--fixed-features") config.firmware.featuresFollowEeprom = false;
        else if (a == "--unknown-disk-state") config.seekReportsUnknownDisk = true;
        else if (a == "--board") {
            std::string s = value();
            if (s == "classic") config.wiring = sim::BoardWiring::Classic;
            else if (s == "plus") config.wiring = sim::BoardWiring::Plus;
            else die("--board takes classic or plus");
        }
        else if (a == "--version-text") config.link.versionOverride = value();
        else if (a == "--version-noise") config.link.noiseBeforeVersion = value();
        else if (a == "--silent") config.link.silent = true;
        else if (a == "--garbage") config.link.streamGarbage = true;
        else if (a == "--silence-after") config.link.silenceAfterBytes = number();
        else if (a == "--corrupt-every") config.link.corruptEveryNth = int(number());
        else if (a == "--slow-adapter") config.link.adapterTooSlow = true;
        else if (a == "--cts-fault") config.link.ctsFault = true;
        else if (a == "--write-status") {
            std::string s = value();
            // The length is tested first: for an empty value s[0] is the null character, which
            // strchr would find at the end of "1XYZ".
            if (s.size() != 1 || std::strchr("1XYZ", s[0]) == nullptr) die("--write-status takes 1, X, Y or Z");
            config.link.writeStatus = s[0];
        } else if (a == "--no-disk") config.drive.noDisk = true;
        else if (a == "--write-protected") config.drive.writeProtected = true;
        else if (a == "--remove-after") config.drive.removeDiskAfterCommands = number();
        else if (a == "--remove-at") config.drive.removeDiskAtSeconds = std::atof(value());
        else if (a == "--swap-disk-after") {
            config.drive.swap.afterSeconds = std::atof(value());
            // 0 is allowed and means no delay. The same number serves both waits: with 2 the disk
            // goes out after 2 seconds and comes back 2 seconds later.
            if (config.drive.swap.afterSeconds < 0) die("--swap-disk-after takes seconds, 0 or more");
        } else if (a == "--swap-to-writable") config.drive.swap.backWritable = true;
        else if (a == "--no-track0") config.drive.trackZeroNotFound = true;
        else if (a == "--seek-fail") {
            std::string s = value();
            // -1 stands for every cylinder, so "all" gives -1 and "40" gives 40.
            config.drive.seekFailCylinder = s == "all" ? -1 : std::atoi(s.c_str());
        } else if (a == "--no-index") config.drive.indexMissing = true;
        else if (a == "--no-erase") {
            std::string s = value();
            // The same convention as for failing seeks: -1 makes every cylinder keep its flux.
            config.drive.unerasableCylinder = s == "all" ? -1 : std::atoi(s.c_str());
        }
        else if (a == "--rpm") config.drive.rpm = std::atof(value());
        else if (a == "--rpm-jitter") config.drive.rpmJitter = std::atof(value());
        else if (a == "--bad-sector" || a == "--weak-sector" || a == "--missing-sector" || a == "--flaky-sector" ||
                 a == "--flux-only-sector") {
            // The five option names of this branch map to five kinds; the last case needs no test,
            // since only --flaky-sector is left. A new sector option has to be added both to the
            // condition above and here, or it would become Flaky.
            auto kind = a == "--bad-sector"         ? sim::SectorFault::Kind::Bad
                        : a == "--weak-sector"      ? sim::SectorFault::Kind::Weak
                        : a == "--missing-sector"   ? sim::SectorFault::Kind::Missing
                        : a == "--flux-only-sector" ? sim::SectorFault::Kind::FluxOnly
                                                    : sim::SectorFault::Kind::Flaky;
            // Only a flaky sector must name its number of reads; for the other kinds it may be
            // left out.
            if (!parseSector(value(), kind, kind == sim::SectorFault::Kind::Flaky, sf)) die("bad sector for " + a);
            // Repeated options add up, so several sectors, or several faults of one sector, can be
            // given in one run.
            config.drive.sectors.push_back(sf);
        } else die("unknown option " + a + " (see --help)");
    }
    // Tested after the loop, so it covers the default as well as a given value. Text that is not a
    // number becomes 0 in atof and is refused here too.
    if (config.drive.rpm < 10) die("--rpm must be at least 10");
    // A link left by an earlier board (one that was killed) would lead a waiting script to a
    // terminal that is gone, or since given to something else: it goes before the disk is
    // loaded. Anything else under that name is not ours to remove.
    if (!linkPath.empty()) {
        // Only a link may be replaced. A regular file, directory or device under that name ends
        // the program before anything is changed.
        if (exists(linkPath) && !isLink(linkPath)) die("--link " + linkPath + " is a file, not a link: it is left as it is");
        ::unlink(linkPath.c_str());
    }

    // The configuration is complete by now, because the board takes its own copy and later changes
    // to config would not reach it. The constructor also loads the EEPROM file, if one was named.
    sim::VirtualBoard board(config);
    std::string error;
    // Each source replaces the disk loaded before it, in the order of these lines and not of the
    // command line: with both --adf and --noise the disk is noise, wherever the two options stood.
    if (!adf.empty() && !board.loadAdf(adf, &error)) die(error);
    if (!scp.empty() && !board.loadScp(scp, &error)) die(error);
    if (blank) board.loadBlank(blank == 2);
    if (noise) board.loadNoise(noise == 2);
    // Comes after all loading, so it turns whichever disk ended up in the drive, and before the
    // start, so the PC never sees the tracks unturned.
    if (turnSeed >= 0) {
        // The generator's sequence is fixed by the C++ standard, so the same seed and disk give
        // the same turns on each run.
        std::mt19937 random{uint32_t(turnSeed)};
        for (int t = 0; t < sim::TrackCount; ++t) {
            // Track numbers count both heads of a cylinder in turn: track 5 is cylinder 2, head 1.
            const sim::Track track = board.track(t / 2, t % 2);
            // The offset lies between 0 and one less than the track's length. A track of length 0
            // is divided by 1 instead, which avoids a division by zero and gives offset 0.
            board.setTrack(t / 2, t % 2, sim::turnedTrack(track, random() % (track.lengthNs ? track.lengthNs : 1)));
        }
    }
    // Opened before the start, so the transcript holds the wire's traffic from the first byte.
    if (!wireLog.empty() && !board.openWireTranscript(wireLog, &error)) die(error);
    if (!board.start(&error)) {
        std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
        return 1;
    }
    // The handlers are in place before the link or the path is made known, so a script that stops
    // the board as soon as it sees either still gets the orderly end, with the disk saved.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    if (!linkPath.empty() && !makeLink(linkPath, board.devicePath(), error)) {
        std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
        // Returns instead of calling die(), because the board's thread is running: leaving main()
        // destroys the board, and its destructor joins the thread.
        return 1;
    }
    std::printf("%s\n", board.devicePath().c_str());
    // Output to a pipe is held in a buffer, and the program now stays in its loop; without the
    // flush a script reading the path would wait until the end.
    std::fflush(stdout);

    while (!quit) ::usleep(100000);
    // Joins the board's thread before the disk is read below, so the saved image cannot miss a
    // write that is still being served.
    board.stop();
    // The disk is saved before the link goes, so a script that waits for the link to go finds
    // the image whole.
    int code = 0;
    // A failed save sets the exit status but does not return, so the link is still removed.
    if (!savePath.empty() && !board.saveScp(savePath, &error)) {
        std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
        code = 1;
    }
    // A board started later under the same link keeps its own.
    if (!linkPath.empty() && linkTarget(linkPath) == board.devicePath()) ::unlink(linkPath.c_str());
    return code;
}
