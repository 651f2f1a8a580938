#include "console/CommandLine.h"

#include <climits>

namespace Tarvelin {
namespace {

wchar_t foldAsciiCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The usual string-to-integer rule; a number too large for an int sticks at the limit.
int leadingInteger(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

bool isModeWord(std::wstring_view argument, std::wstring_view word) {
    if (argument.size() != word.size()) return false;
    for (size_t i = 0; i < argument.size(); ++i)
        if (foldAsciiCase(argument[i]) != foldAsciiCase(word[i])) return false;
    return true;
}

std::wstring settingsPortName(const std::wstring& argument) {
    int number = leadingInteger(argument);
    if (number == 0) return argument;
    return L"COM" + std::to_wstring(number);
}

bool hasExtension(const std::wstring& fileName, std::wstring_view extension) {
    const size_t dot = fileName.rfind(L'.');
    return dot != std::wstring::npos && isModeWord(std::wstring_view(fileName).substr(dot + 1), extension);
}

bool lacksExtension(const std::wstring& fileName) { return fileName.find(L'.') == std::wstring::npos; }

namespace {

ConsoleCommand readDocumentedForms(const std::vector<std::wstring>& args) {
    ConsoleCommand command;
    if (args.size() < 2) return command;
    command.portName = args[1];
    if (args.size() == 2) {
        command.job = ConsoleJob::NoJob;
        return command;
    }
    if (isModeWord(args[2], L"SETTINGS")) {
        command.portName = settingsPortName(args[1]);
        if (args.size() < 5) {
            command.job = ConsoleJob::ListSettings;
            return command;
        }
        // The usage line shows "SETTINGS SET <NAME> 0/1", so a SET word before the name is skipped.
        const size_t nameAt = (args.size() >= 6 && isModeWord(args[3], L"SET")) ? 4 : 3;
        command.job = ConsoleJob::ChangeSetting;
        command.settingName = args[nameAt];
        command.settingOn = isModeWord(args[nameAt + 1], L"1");
        return command;
    }
    if (isModeWord(args[2], L"DIAGNOSTIC")) {
        command.job = ConsoleJob::Diagnostic;
        return command;
    }
    const bool write = args.size() >= 4 && isModeWord(args[3], L"WRITE");
    command.job = write ? ConsoleJob::WriteDisk : ConsoleJob::ReadDisk;
    command.fileName = args[2];
    command.verify = write && args.size() >= 5 && isModeWord(args[4], L"VERIFY");
    return command;
}

bool readCount(const std::wstring& text, int& count) {
    constexpr int Largest = 100000;
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value > Largest) return false;
    count = value;
    return true;
}

bool readAnswer(const std::wstring& text, ErrorAnswer& answer) {
    if (isModeWord(text, L"retry")) answer = ErrorAnswer::Retry;
    else if (isModeWord(text, L"ignore")) answer = ErrorAnswer::Ignore;
    else if (isModeWord(text, L"abort")) answer = ErrorAnswer::Abort;
    else return false;
    return true;
}

struct OptionReader {
    ConsoleCommand& command;
    std::vector<std::wstring>& rest;
    bool convert = false;
    bool dd = false, hd = false;

    // Takes the option at args[at] with its values; false when args[at] is no option word.
    bool take(const std::vector<std::wstring>& args, size_t& at) {
        const std::wstring& word = args[at];
        auto value = [&](std::wstring& into) {
            if (at + 1 >= args.size()) {
                fail("The option " + toNarrow(word) + " needs a value after it.");
                return;
            }
            into = args[++at];
        };
        ConsoleOptions& o = command.options;
        if (isModeWord(word, L"--convert")) {
            convert = true;
            value(command.inputName);
            value(command.fileName);
        } else if (isModeWord(word, L"--dd")) {
            dd = true;
        } else if (isModeWord(word, L"--hd")) {
            hd = true;
        } else if (isModeWord(word, L"--batch")) {
            value(o.batchFolder);
        } else if (isModeWord(word, L"--scp")) {
            o.batchScp = true;
        } else if (isModeWord(word, L"--adf")) {
            o.batchAdf = true;
        } else if (isModeWord(word, L"--summary")) {
            value(o.summaryFile);
        } else if (isModeWord(word, L"--bad-sector-filler")) {
            o.badSectorFiller = true;
        } else if (isModeWord(word, L"--info")) {
            o.info = true;
        } else if (isModeWord(word, L"--quiet")) {
            o.quiet = true;
        } else if (isModeWord(word, L"--map")) {
            value(o.mapFile);
        } else if (isModeWord(word, L"--report")) {
            value(o.reportFile);
        } else if (isModeWord(word, L"--merge")) {
            value(o.mergeFile);
        } else if (isModeWord(word, L"--merge-report")) {
            value(o.mergeReport);
        } else if (isModeWord(word, L"--retries")) {
            std::wstring count;
            value(count);
            if (command.problem.empty() && !readCount(count, o.retries))
                fail("--retries takes a number of retries from 0 to 100000.");
        } else if (isModeWord(word, L"--on-error")) {
            std::wstring answer;
            value(answer);
            if (command.problem.empty() && !readAnswer(answer, o.onError))
                fail("--on-error takes retry, ignore or abort.");
        } else {
            return false;
        }
        return true;
    }
    void fail(const std::string& problem) {
        if (command.problem.empty()) command.problem = problem;
    }
    // Option names are ASCII: anything else shows as '?'.
    static std::string toNarrow(const std::wstring& word) {
        std::string narrow;
        for (wchar_t c : word) narrow += (c > 0 && c < 0x7F) ? char(c) : '?';
        return narrow;
    }
};

// Which options the job can use.
std::string misfitOf(const ConsoleCommand& c, bool dd, bool hd) {
    const ConsoleOptions& o = c.options;
    const bool convert = c.job == ConsoleJob::Convert;
    const bool info = c.job == ConsoleJob::ImageInfo;
    const bool batch = c.job == ConsoleJob::Batch;
    if ((o.batchScp || o.batchAdf || !o.summaryFile.empty()) && !batch) return "--scp, --adf and --summary go with --batch.";
    if (batch && (!o.mapFile.empty() || !o.reportFile.empty() || !o.mergeFile.empty() || o.info))
        return "--batch writes no --map, --report or --merge of its own, and lists the damaged files itself.";
    if (batch) return {};
    const bool adfRead = c.job == ConsoleJob::ReadDisk && !hasExtension(c.fileName, L"SCP");
    const bool diskJob = c.job == ConsoleJob::ReadDisk || c.job == ConsoleJob::WriteDisk;
    if (dd && hd) return "--dd and --hd cannot both be given.";
    if (convert && hasExtension(c.inputName, L"SCP") == hasExtension(c.fileName, L"SCP"))
        return "--convert turns an SCP file into an ADF file, or an ADF file into an SCP file.";
    if ((dd || hd) && !convert) return "--dd and --hd are for --convert.";
    if (info && (!o.mapFile.empty() || !o.mergeFile.empty() || o.badSectorFiller))
        return "--info IMAGE takes no options but --report, the image's report to read.";
    if (info) return {};
    const bool toAdf = adfRead || (convert && !hasExtension(c.fileName, L"SCP"));
    if (o.info && !toAdf) return "--info is for an ADF image: --info IMAGE, a read into an ADF file, or --convert to ADF.";
    if (o.badSectorFiller && !toAdf) return "--bad-sector-filler is for reading a disk into an ADF file and for --convert to ADF.";
    if ((!o.mapFile.empty() || !o.reportFile.empty()) && !adfRead && !convert)
        return "--map and --report are for reading a disk into an ADF file and for --convert.";
    if (!o.mergeReport.empty() && o.mergeFile.empty()) return "--merge-report goes with --merge.";
    if (!o.mergeFile.empty() && !adfRead) return "--merge is for reading a disk into an ADF file.";
    if ((o.retries >= 0 || o.onError != ErrorAnswer::Ask) && !diskJob)
        return "--retries and --on-error are for reading and writing disks.";
    return {};
}

}  // namespace

ConsoleCommand readCommandLine(const std::vector<std::wstring>& args) {
    ConsoleCommand command;
    std::vector<std::wstring> rest;
    OptionReader options{command, rest};
    for (size_t at = 0; at < args.size(); ++at)
        if (at == 0 || !options.take(args, at)) rest.push_back(args[at]);
    if (!command.problem.empty()) {
        command.job = ConsoleJob::BadOptions;
        return command;
    }

    if (options.convert) {
        if (rest.size() > 1) {
            command.job = ConsoleJob::BadOptions;
            command.problem = "--convert takes two file names and no port.";
            return command;
        }
        command.job = ConsoleJob::Convert;
    } else if (!command.options.batchFolder.empty()) {
        if (rest.size() != 2) {
            command.job = ConsoleJob::BadOptions;
            command.problem = "--batch takes the port and a folder, and no file name.";
            return command;
        }
        command.job = ConsoleJob::Batch;
        command.portName = rest[1];
    } else if (command.options.info && rest.size() == 2) {
        command.job = ConsoleJob::ImageInfo;
        command.inputName = rest[1];
    } else {
        ConsoleOptions given = command.options;
        command = readDocumentedForms(rest);
        command.options = given;
    }
    if (options.hd) command.options.density = DensityChoice::HD;
    if (options.dd) command.options.density = DensityChoice::DD;
    command.problem = misfitOf(command, options.dd, options.hd);
    if (!command.problem.empty()) command.job = ConsoleJob::BadOptions;
    return command;
}

}  // namespace Tarvelin
