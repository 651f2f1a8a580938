#pragma once
// How the console reads its command line: mode words, the port name of the settings modes, and
// which job a command line asks for.
#include <string>
#include <string_view>
#include <vector>

#include "console/ConsoleOptions.h"

namespace Tarvelin {

// Whole-word match without regard to case; only A to Z are folded, so "SETTİNGS" is no match.
bool isModeWord(std::wstring_view argument, std::wstring_view word);

// The settings modes read the port as a number first, so "3" names COM3: leading white space
// and a sign are allowed, reading stops at the first non-digit, and a number of 0 (or none)
// leaves the argument as it stands.
std::wstring settingsPortName(const std::wstring& argument);

// True when the text after the last "." of fileName is extension, compared as mode words.
bool hasExtension(const std::wstring& fileName, std::wstring_view extension);
// True when fileName has no "." at all.
bool lacksExtension(const std::wstring& fileName);

// The command line forms (PORT is argument 1, words in capitals in any case):
enum class ConsoleJob {
    Usage,          // Morvane
    NoJob,          // Morvane PORT
    ListSettings,   // Morvane PORT SETTINGS
    ChangeSetting,  // Morvane PORT SETTINGS [SET] NAME 0/1
    Diagnostic,     // Morvane PORT DIAGNOSTIC
    ReadDisk,       // Morvane PORT FILE [READ or any other word]
    WriteDisk,      // Morvane PORT FILE WRITE [VERIFY]
    Convert,        // Morvane --convert IN OUT: between SCP and ADF, no board
    ImageInfo,      // Morvane --info IMAGE [--report FILE]: the files an ADF image holds, no board
    Batch,          // Morvane PORT --batch FOLDER [--scp [--adf]] [--summary FILE]: many disks
    Extract,        // Morvane --extract IMAGE DIR [--report FILE]: the image's files into a folder, no board
    BadOptions,     // an unknown option, or one that is incomplete or does not fit the job
    Help,           // Morvane --help (or -h)
    Version,        // Morvane --version
};

struct ConsoleCommand {
    ConsoleJob job = ConsoleJob::Usage;
    // The plain port, or for the two settings forms the settings port.
    std::wstring portName;
    std::wstring fileName;     // ReadDisk, WriteDisk
    bool verify = false;       // WriteDisk
    std::wstring settingName;  // ChangeSetting
    bool settingOn = false;    // ChangeSetting: the value is "1"
    std::wstring inputName;    // Convert: the image read; fileName is the image written. ImageInfo, Extract: the image
    ConsoleOptions options;
    std::string problem;       // BadOptions: what is wrong, as the user is told
    std::string programName;   // the name the program was run by, for the usage and help texts
};

// args[0] is the program path; arguments beyond a form's own are ignored. The options (--quiet,
// --map FILE ...) are taken out, with their values, wherever they stand; the rest is read as the
// documented forms. Any other word that starts with "-" is an unknown option, up to a "--",
// after which every word is plain ("-" alone is always plain).
ConsoleCommand readCommandLine(const std::vector<std::wstring>& args);

// One line per option, with its values and what it does, as --help lists them.
std::string optionsHelp();

}  // namespace Tarvelin
