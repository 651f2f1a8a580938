#pragma once
// The built Morvane program run against a virtual board in the test's own process, with the
// files it reads and writes in a directory of the test's own.
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/console/ProgramRun.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin::testing {

using Bytes = std::vector<uint8_t>;

inline const std::string Program = std::string(MORVANE_BINARY_DIR) + "/Morvane";
inline const std::filesystem::path Fixtures = MORVANE_FIXTURES_DIR;
inline constexpr size_t DdTrackData = 11 * 512;
inline constexpr unsigned RunLimitSeconds = 60;  // a program that hangs fails instead of holding the suite

inline Bytes bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The first tracks of a double-density fixture, as a read that stopped there leaves them.
inline Bytes firstTracksOf(const char* fixture, size_t tracks) {
    Bytes bytes = bytesOf(Fixtures / fixture);
    bytes.resize(tracks * DdTrackData);
    return bytes;
}

// Something that is plainly not what a read produces.
inline Bytes oldImage(size_t size = 3000) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 13 + 5);
    return bytes;
}

// A final line of a read: carriage return, text, spaces to 80 characters.
inline std::string finalLine(const std::string& text) {
    std::string line = "\r" + text;
    line.resize(80, ' ');
    return line;
}

inline std::string tailOf(const std::string& output) {
    return output.substr(output.size() > 400 ? output.size() - 400 : 0);
}

// A directory of the test's own, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/morvane-files-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> entries() const { return entriesOf(path_); }

    // Every name in a directory, as its bytes, sorted.
    static std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(directory.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// A sector that never reads: with no one to answer the question after twenty retries (input
// is /dev/null), the read stops on its track.
inline sim::SectorFault unreadableSectorOn(int cylinder, int head) {
    return {cylinder, head, 3, sim::SectorFault::Kind::Bad, 1};
}

// Starts the board with a disk from an ADF fixture (or blank) and the configuration the test
// changes.
inline bool startBoard(sim::VirtualBoard& board, const std::function<void(sim::BoardConfig&)>& setUp = {},
                       const char* adf = "dd-random.adf") {
    if (adf && !board.loadAdf((Fixtures / adf).string())) return false;
    sim::BoardConfig config = board.config();
    if (setUp) setUp(config);
    board.setConfig(config);
    return board.start();
}

// Morvane with the board's port and then the arguments.
inline ProgramRun runOnBoard(const sim::VirtualBoard& board, std::vector<std::string> arguments,
                             ProgramOptions options = {}) {
    arguments.insert(arguments.begin(), board.devicePath());
    if (options.timeoutSeconds == 0) options.timeoutSeconds = RunLimitSeconds;
    return runProgram(Program, arguments, options);
}

}  // namespace Tarvelin::testing
