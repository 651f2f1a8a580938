/*
 * Turns the words of a command line into a ConsoleCommand that says which job to run, on what and
 * with which options; it runs nothing itself. readCommandLine walks the words once, collecting
 * plain words and letting the matching OptionTable row store each option's values in the command.
 * It then picks the job, from certain options first and otherwise from the plain words through
 * readDocumentedForms. Last, misfitOf checks the options against each other and against the job. A
 * line that cannot be used comes back as the job BadOptions with the message in problem, and the
 * first problem met is the one reported.
 */
#include "console/CommandLine.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>

#include "base/WideText.h"
#include "imagefile/ImageFile.h"

namespace Tarvelin {
namespace {

// Folds A to Z alone, whatever the locale, so other letters have to match exactly.
wchar_t foldAsciiCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The usual string-to-integer rule; a number too large for an int sticks at the limit.
int leadingInteger(const std::wstring& text) {
    // Reads spaces, one sign, then digits, and stops at the first other character: " 12x" gives
    // 12, and text without leading digits gives 0, which settingsPortName takes as not a number.
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // Held at one above INT_MAX after each digit, so the long long cannot overflow however
        // many digits follow. The extra one lets -2147483648 come out exactly; without a minus
        // sign the value is brought down to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

// Compares whole words, not beginnings: "write" matches WRITE, "writ" does not. The sizes are
// compared first because the loop uses one index for both.
bool isModeWord(std::wstring_view argument, std::wstring_view word) {
    if (argument.size() != word.size()) return false;
    for (size_t i = 0; i < argument.size(); ++i)
        if (foldAsciiCase(argument[i]) != foldAsciiCase(word[i])) return false;
    return true;
}

// "3" becomes "COM3", while "COM3" starts with no digit, reads as 0 and is returned as typed. Only
// the settings form passes its port through here; the other forms keep the word as it is.
std::wstring settingsPortName(const std::wstring& argument) {
    int number = leadingInteger(argument);
    if (number == 0) return argument;
    return L"COM" + std::to_wstring(number);
}

bool hasExtension(const std::wstring& fileName, std::wstring_view extension) {
    // The last dot counts, so "disk.old.ADF" has the extension ADF. The extension is passed
    // without its dot.
    const size_t dot = fileName.rfind(L'.');
    return dot != std::wstring::npos && isModeWord(std::wstring_view(fileName).substr(dot + 1), extension);
}

bool lacksExtension(const std::wstring& fileName) { return fileName.find(L'.') == std::wstring::npos; }

namespace {

// Words of the forms in the usage text, in any case.
constexpr std::wstring_view ReadWord = L"READ", WriteWord = L"WRITE", VerifyWord = L"VERIFY", SettingsWord = L"SETTINGS",
                            SetWord = L"SET", DiagnosticWord = L"DIAGNOSTIC";

// The common way for the form readers to give up: the command carries nothing but the job and the
// message, so no half-read port or file name goes with it.
ConsoleCommand refused(std::string problem) {
    ConsoleCommand command;
    command.job = ConsoleJob::BadOptions;
    command.problem = std::move(problem);
    return command;
}

std::string quoted(const std::wstring& word) { return "\"" + toUtf8(word) + "\""; }

std::string extraWord(const std::wstring& word, std::string_view after) {
    return "Unknown word " + quoted(word) + ": nothing comes after " + std::string(after) + ".";
}

// PORT SETTINGS, PORT SETTINGS [SET] NAME 0|1.
ConsoleCommand readSettingsForm(const std::vector<std::wstring>& args) {
    // Called only once args[2] is known to be SETTINGS, so there are at least three words here,
    // the program name being args[0].
    ConsoleCommand command;
    command.portName = settingsPortName(args[1]);
    if (args.size() == 3) {
        command.job = ConsoleJob::ListSettings;
        return command;
    }
    // The usage line shows "SETTINGS SET <NAME> 0/1", so a SET word before the name is skipped.
    const size_t nameAt = isModeWord(args[3], SetWord) ? 4 : 3;
    const std::string form = nameAt == 4 ? "SETTINGS SET" : "SETTINGS";
    // Reached by SETTINGS SET with nothing after it: four words, while nameAt is 4. Without SET,
    // args[3] is itself the name.
    if (args.size() <= nameAt) return refused(form + " needs the name of a setting and a value, 0 or 1.");
    if (args.size() == nameAt + 1)
        return refused(form + " " + toUtf8(args[nameAt]) + " needs a value after it: 0 (off) or 1 (on).");
    // Compared as text, so "01", "on" and "true" are refused rather than taken as a number.
    const std::wstring& value = args[nameAt + 1];
    if (value != L"0" && value != L"1")
        return refused("A setting is switched with 0 (off) or 1 (on), not " + quoted(value) + ".");
    if (args.size() > nameAt + 2) return refused(extraWord(args[nameAt + 2], "the setting's value"));
    command.job = ConsoleJob::ChangeSetting;
    // The name is passed on as typed; whether such a setting exists is not checked here.
    command.settingName = args[nameAt];
    command.settingOn = value == L"1";
    return command;
}

// The file's own name, after its folders.
std::wstring_view lastPartOf(const std::wstring& fileName) {
    // Both kinds of slash end a folder, so a dot in a folder's name is not taken for the image's
    // ending.
    const size_t slash = fileName.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring_view(fileName) : std::wstring_view(fileName).substr(slash + 1);
}

// PORT FILE [READ], PORT FILE WRITE [VERIFY].
ConsoleCommand readImageForm(const std::vector<std::wstring>& args) {
    // A mode word in the image's place, as in COM3 WRITE disk.adf, means the words are in the
    // wrong order. It is refused here so that WRITE is not taken as a file name.
    const std::wstring& file = args[2];
    for (std::wstring_view word : {ReadWord, WriteWord, VerifyWord, SetWord})
        if (isModeWord(file, word))
            return refused(quoted(file) + " stands where the image's name goes: the forms are PORT FILE [READ] and "
                           "PORT FILE WRITE [VERIFY].");
    // READ may be left out, but any other fourth word is an error and does not fall back to
    // reading.
    const bool write = args.size() > 3 && isModeWord(args[3], WriteWord);
    if (args.size() > 3 && !write && !isModeWord(args[3], ReadWord))
        return refused("Unknown word " + quoted(args[3]) + ": after the image's name comes READ, WRITE or WRITE VERIFY.");
    // VERIFY counts only after WRITE. After READ it stays unrecognised and is refused below as an
    // extra word.
    const bool verify = write && args.size() > 4 && isModeWord(args[4], VerifyWord);
    if (write && args.size() > 4 && !verify)
        return refused("Unknown word " + quoted(args[4]) + ": after WRITE comes VERIFY or nothing.");
    // The number of words the form uses, which is also the index of the first one too many. COM3
    // disk.adf WRITE VERIFY uses 5 with the program name, so a sixth word is args[5].
    const size_t formLength = verify ? 5 : args.size() > 3 ? 4 : 3;
    if (args.size() > formLength) return refused(extraWord(args[formLength], verify ? "VERIFY" : write ? "WRITE" : "READ"));
    // The kind of image comes from the name's ending: without one it could be either.
    if (lastPartOf(file).find(L'.') == std::wstring_view::npos)
        return refused("The image's name " + toUtf8(file) + " has no ending: name it " +
                       (write ? ".adf, .adz, .scp or .ipf." : ".adf, .adz or .scp."));
    ConsoleCommand command;
    command.portName = args[1];
    command.job = write ? ConsoleJob::WriteDisk : ConsoleJob::ReadDisk;
    command.fileName = file;
    command.verify = verify;
    return command;
}

// Only the forms of the usage text run a job: a word that is not one of them (a mistyped
// WRITE, say) would otherwise read the disk over the image the user meant to write.
ConsoleCommand readDocumentedForms(const std::vector<std::wstring>& args) {
    ConsoleCommand command;
    // With no word after the program name, the command goes back as it was constructed.
    if (args.size() < 2) return command;
    command.portName = args[1];
    if (args.size() == 2) {
        command.job = ConsoleJob::NoJob;
        return command;
    }
    // SETTINGS and DIAGNOSTIC are tested before the word is taken as an image's name. Because
    // whole words are compared, settings.adf is still an image.
    if (isModeWord(args[2], SettingsWord)) return readSettingsForm(args);
    if (isModeWord(args[2], DiagnosticWord)) {
        if (args.size() > 3) return refused(extraWord(args[3], "DIAGNOSTIC"));
        command.job = ConsoleJob::Diagnostic;
        return command;
    }
    return readImageForm(args);
}

bool readCount(const std::wstring& text, int& count) {
    constexpr int Largest = 100000;
    // Six characters hold at most 999999, so the sum below cannot overflow an int. Leading zeros
    // count towards the length: "000020" is 20, and one more zero is refused.
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value > Largest) return false;
    // Written only on success, so a refused text leaves the caller's count unchanged.
    count = value;
    return true;
}

// Sets answer only for one of the three words, in any case; otherwise it keeps its value and the
// caller reports the row's badValue line.
bool readAnswer(const std::wstring& text, ErrorAnswer& answer) {
    if (isModeWord(text, L"retry")) answer = ErrorAnswer::Retry;
    else if (isModeWord(text, L"ignore")) answer = ErrorAnswer::Ignore;
    else if (isModeWord(text, L"abort")) answer = ErrorAnswer::Abort;
    else return false;
    return true;
}

// Option names are ASCII: anything else shows as '?'.
std::string toNarrow(std::wstring_view word) {
    std::string narrow;
    // The lower bound matters as well, since a wchar_t may be signed on some platforms.
    for (wchar_t c : word) narrow += (c > 0 && c < 0x7F) ? char(c) : '?';
    return narrow;
}

// Which jobs an option fits.
enum : unsigned {
    // Each kind of job is one bit, so a row can list several and misfitOf needs a single AND. A
    // read is split by the kind of image because some options need decoded sectors and others do
    // not care.
    FitsAdfRead = 1,
    FitsScpRead = 2,
    FitsWrite = 4,
    FitsConvert = 8,
    FitsOtherJobs = 16,  // the diagnostic, the settings
    FitsInfo = 32,       // --info IMAGE
    FitsBatch = 64,      // PORT --batch FOLDER
    FitsUsage = 128,     // the usage text: Morvane, Morvane PORT
    FitsExtract = 256,   // --extract IMAGE DIR
    // The sum of the nine bits above, 1 to 256. A new bit has to be added here too, or options
    // built from FitsAll will not fit the new job.
    FitsAll = 511,
};

using Store = bool (*)(ConsoleCommand&, const std::vector<std::wstring>& values);

// Being negative, it makes the counted loop in readCommandLine take no value; the optional word is
// fetched by a separate test after it.
constexpr int OptionalValue = -1;

// These lines are named because several rows share one, and because misfitOf returns some of them
// itself where the fits bits are too coarse, such as a conversion that ends in an SCP file.
constexpr std::string_view InfoMisfit = "--info is for an ADF image: --info IMAGE, a read into an ADF file, or --convert to ADF.";
constexpr std::string_view FillerMisfit =
    "--bad-sector-filler is for reading a disk into an ADF file, for --convert to ADF and for --batch.";
constexpr std::string_view CleanMisfit = "--clean is for writing an SCP file to a disk.";
constexpr std::string_view BatchMisfit = "--scp, --adf, --adz and --summary go with --batch.";
constexpr std::string_view ExtractMisfit =
    "--extract is for an ADF image: --extract IMAGE DIR, a read into an ADF file, --convert to ADF or --batch.";

// The views point at string literals, so a row owns no text. store writes the values into the
// command and returns false when one of them is not acceptable, which makes badValue the message.
struct OptionRow {
    std::wstring_view name;
    std::string_view values;  // what follows it, as the help names it; empty for a switch
    int valueCount;           // OptionalValue: the next word, unless there is none or it is an option
    unsigned fits;
    std::string_view misfit;    // the line when it is given to a job it does not fit
    std::string_view badValue;  // the line when its value is not one it takes
    std::string_view help;
    Store store;
};

// Every option in one place: adding one is adding a row, and --help lists it.
const OptionRow OptionTable[] = {
    {L"--convert", "IN OUT", 2, FitsConvert, "", "", "convert an SCP image to ADF or ADZ, an ADF or ADZ image to SCP, or ADF to ADZ and back, without a board",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // Indexing is in range because readCommandLine calls store only after collecting as many
         // values as valueCount asks for.
         c.inputName = v[0];
         c.fileName = v[1];
         return true;
     }},
    {L"--dd", "", 0, FitsConvert, "--dd and --hd are for --convert.", "", "convert as a double-density disk",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) {
         // If both densities are given the later one stands here, but misfitOf then refuses the
         // line.
         c.options.density = DensityChoice::DD;
         return true;
     }},
    {L"--hd", "", 0, FitsConvert, "--dd and --hd are for --convert.", "", "convert as a high-density disk",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) {
         c.options.density = DensityChoice::HD;
         return true;
     }},
    {L"--quiet", "", 0, FitsAll & ~FitsOtherJobs, "--quiet is for reading, writing, converting and looking at images.",
     "", "print only the sector map, the final line and questions left to answer",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.quiet = true; }},
    {L"--map", "FILE.png|.svg", 1, FitsAdfRead | FitsScpRead | FitsConvert,
     "--map and --report are for reading a disk and for --convert.", "",
     "draw the sector map as a picture",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // Any name is accepted at this point; misfitOf checks for a .png or .svg ending
         // afterwards.
         c.options.mapFile = v[0];
         return true;
     }},
    {L"--report", "FILE.json", 1, FitsAdfRead | FitsScpRead | FitsConvert | FitsInfo | FitsExtract,
     "--map and --report are for reading a disk and for --convert (--report also for --info).", "",
     "write the result, the totals and every sector's state as JSON (--info IMAGE reads one)",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         c.options.reportFile = v[0];
         return true;
     }},
    {L"--merge", "EARLIER.adf", 1, FitsAdfRead, "--merge is for reading a disk into an ADF file.", "",
     "keep the good sectors of an earlier read of this disk; read only what it lacks",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         c.options.mergeFile = v[0];
         return true;
     }},
    {L"--merge-report", "FILE.json", 1, FitsAdfRead, "--merge is for reading a disk into an ADF file.", "",
     "the earlier read's report (else its name with .json)",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // Stored even when --merge is absent, because options come in any order; misfitOf looks
         // for the pair once the whole line is read.
         c.options.mergeReport = v[0];
         return true;
     }},
    {L"--flux-fallback", "", 0, FitsAdfRead, "--flux-fallback is for reading a disk into an ADF file.", "",
     "decode the flux of a track still bad when its question is answered Ignore (5 revolutions)",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.fluxFallback = true; }},
    {L"--clean", "", 0, FitsWrite, CleanMisfit, "",
     "SCP write: tracks whose sectors all decode are written freshly encoded, not as their flux",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.clean = true; }},
    {L"--retries", "N", 1, FitsAdfRead | FitsScpRead | FitsWrite | FitsBatch,
     "--retries and --on-error are for reading and writing disks.",
     "--retries takes a number of retries from 0 to 100000.", "ask after N retries of a track instead of 20",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) { return readCount(v[0], c.options.retries); }},
    {L"--on-error", "retry|ignore|abort", 1, FitsAdfRead | FitsScpRead | FitsWrite | FitsBatch,
     "--retries and --on-error are for reading and writing disks.", "--on-error takes retry, ignore or abort.",
     "answer the read and verify questions without a key press",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) { return readAnswer(v[0], c.options.onError); }},
    {L"--info", "", 0, FitsAdfRead | FitsConvert | FitsInfo, InfoMisfit, "",
     "list the ADF image's files and which of them bad or missing sectors hit (alone: --info IMAGE)",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.info = true; }},
    {L"--bad-sector-filler", "", 0, FitsAdfRead | FitsConvert | FitsBatch | FitsExtract, FillerMisfit, "",
     "write sectors never found as the text -=[BAD SECTOR]=- instead of zeros (--extract: fill lost bytes so)",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.badSectorFiller = true; }},
    {L"--extract", "DIR", OptionalValue, FitsAdfRead | FitsConvert | FitsBatch | FitsExtract, ExtractMisfit, "",
     "save the image's files into DIR, damaged ones marked (alone: --extract IMAGE DIR; --batch: beside each image)",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // The flag is separate from the folder because the folder may be missing. Whether that is
         // right depends on the job: --batch must have none, the others need one.
         c.options.extract = true;
         if (!v.empty()) c.options.extractFolder = v[0];
         return true;
     }},
    {L"--undelete", "", 0, FitsAdfRead | FitsConvert | FitsBatch | FitsExtract, ExtractMisfit, "",
     "with --extract: save deleted files too, into DIR/deleted",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.undelete = true; }},
    {L"--batch", "FOLDER", 1, FitsBatch, "", "", "read one disk after another into FOLDER, each named after its volume",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // readCommandLine recognises a batch by this folder not being empty.
         c.options.batchFolder = v[0];
         return true;
     }},
    {L"--scp", "", 0, FitsBatch, BatchMisfit, "", "with --batch: read flux into SCP images (with --adf: the ADF too)",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.batchScp = true; }},
    {L"--adf", "", 0, FitsBatch, BatchMisfit, "", "with --batch: write ADF images (the default without --scp)",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.batchAdf = true; }},
    {L"--adz", "", 0, FitsBatch, BatchMisfit, "", "with --batch: the ADF images gzip-compressed, as .adz files",
     [](ConsoleCommand& c, const std::vector<std::wstring>&) { return c.options.batchAdz = true; }},
    {L"--summary", "FILE.csv|.json", 1, FitsBatch, BatchMisfit, "",
     "with --batch: the batch's table (else FOLDER/batch-summary.csv)",
     [](ConsoleCommand& c, const std::vector<std::wstring>& v) {
         // The default name in the help text is not filled in here; without the option the field
         // keeps its initial value.
         c.options.summaryFile = v[0];
         return true;
     }},
};

// Options of the program rather than of a job.
constexpr std::wstring_view HelpOptions[] = {L"--help", L"-h"};
constexpr std::wstring_view VersionOption = L"--version";
// Words after this one are plain even if they start with a dash, which is how an image named
// -disk.adf can be given.
constexpr std::wstring_view EndOfOptions = L"--";

// Returns a pointer into the static table, or null for an unknown word. readCommandLine collects
// these pointers, and they stay valid because the table never changes.
const OptionRow* findOption(std::wstring_view word) {
    for (const OptionRow& row : OptionTable)
        if (isModeWord(word, row.name)) return &row;
    return nullptr;
}

// A word that looks like an option: "-" alone is a plain word (a name some tools give to
// standard input or output).
bool looksLikeOption(std::wstring_view word) { return word.size() > 1 && word[0] == L'-'; }

std::string unknownOption(std::wstring_view word) {
    // For --retries=5 the part before the sign is a known option, so the message shows the
    // accepted spelling, --retries 5. Any other word is pointed to --help.
    const size_t equals = word.find(L'=');
    if (equals != std::wstring_view::npos && findOption(word.substr(0, equals)))
        return "Unknown option " + toNarrow(word) + ": give its value after a space, as in " +
               toNarrow(word.substr(0, equals)) + " " + toNarrow(word.substr(equals + 1)) + ".";
    return "Unknown option " + toNarrow(word) + ". The options are listed by --help.";
}

// What --convert tells apart: flux, a plain sector image, a compressed one.
int imageKindOf(const std::wstring& name) { return hasExtension(name, L"SCP") ? 0 : isCompressedImageName(name) ? 1 : 2; }

// Maps the chosen job to the one bit that is compared with a row's fits. Reading depends on the
// file name too: an .scp file is a flux read, any other name counts as an ADF read.
unsigned jobBit(const ConsoleCommand& c) {
    switch (c.job) {
        case ConsoleJob::Convert: return FitsConvert;
        case ConsoleJob::ReadDisk: return hasExtension(c.fileName, L"SCP") ? FitsScpRead : FitsAdfRead;
        case ConsoleJob::WriteDisk: return FitsWrite;
        case ConsoleJob::ImageInfo: return FitsInfo;
        case ConsoleJob::Batch: return FitsBatch;
        case ConsoleJob::Usage:
        case ConsoleJob::NoJob: return FitsUsage;
        case ConsoleJob::Extract: return FitsExtract;
        default: return FitsOtherJobs;
    }
}

// The rules between options, then whether each fits the job.
std::string misfitOf(const ConsoleCommand& c, const std::vector<const OptionRow*>& given) {
    // Looks for the table's own spelling, so it works however the user cased the option. The
    // checks run from particular to general: the first one broken supplies the message, and the
    // table's fits come last.
    const auto has = [&](std::wstring_view name) {
        return std::any_of(given.begin(), given.end(), [&](const OptionRow* row) { return row->name == name; });
    };
    if (has(L"--dd") && has(L"--hd")) return "--dd and --hd cannot both be given.";
    // The picture's kind comes from the name's ending.
    if (has(L"--map") && !hasExtension(c.options.mapFile, L"PNG") && !hasExtension(c.options.mapFile, L"SVG"))
        return "--map draws a .png or .svg picture, not " + toUtf8(c.options.mapFile) + ".";
    // Kinds are 0 for SCP, 1 for a compressed image and 2 for the rest, so a.scp to b.scp is 0 and
    // 0 and is refused as no conversion.
    if (c.job == ConsoleJob::Convert && imageKindOf(c.inputName) == imageKindOf(c.fileName))
        return "--convert turns an SCP file into an ADF or ADZ file, an ADF or ADZ file into an SCP file, or an ADF "
               "file into an ADZ file and back.";
    // A conversion into an SCP image has no sectors to speak of.
    if (has(L"--undelete") && !has(L"--extract")) return "--undelete goes with --extract.";
    if (has(L"--extract") && c.job == ConsoleJob::Batch && !c.options.extractFolder.empty())
        return "With --batch, --extract takes no folder: each disk's files go into a folder beside its image.";
    // Extraction needs an ADF image, and --scp alone makes a batch keep flux only. Adding --adf or
    // --adz brings the sector image back.
    if (has(L"--extract") && c.job == ConsoleJob::Batch && c.options.batchScp && !c.options.batchAdf && !c.options.batchAdz)
        return "--extract saves the files of an ADF image: with --batch --scp give --adf or --adz too.";
    // Also catches the --extract IMAGE DIR form when one of its two names is absent, since
    // readCommandLine leaves the folder empty then.
    if (has(L"--extract") && c.job != ConsoleJob::Batch && c.options.extractFolder.empty())
        return "--extract needs the folder to save the files in: --extract DIR (alone: --extract IMAGE DIR).";
    // The FitsConvert bit covers every direction of conversion, so options that need an ADF result
    // must be turned away here when the output is SCP.
    if (c.job == ConsoleJob::Convert && hasExtension(c.fileName, L"SCP")) {
        if (has(L"--extract") || has(L"--undelete")) return std::string(ExtractMisfit);
        if (has(L"--info")) return std::string(InfoMisfit);
        if (has(L"--bad-sector-filler")) return std::string(FillerMisfit);
    }
    // Between ADF and ADZ the image passes unchanged: no sectors are decoded to map or fill.
    if (c.job == ConsoleJob::Convert && !hasExtension(c.inputName, L"SCP") && !hasExtension(c.fileName, L"SCP"))
        for (std::wstring_view name : {L"--map", L"--report", L"--bad-sector-filler"})
            if (has(name))
                return toNarrow(name) + " is not for --convert between ADF and ADZ, which copies the image as it is.";
    const bool scpWrite = c.job == ConsoleJob::WriteDisk && (hasExtension(c.fileName, L"SCP") || lacksExtension(c.fileName));
    // FitsWrite would let --clean through for an ADF image as well; this narrows it to flux.
    if (has(L"--clean") && !scpWrite) return std::string(CleanMisfit);
    const unsigned job = jobBit(c);
    for (const OptionRow& row : OptionTable) {
        // Tested just before the row's own fit, so that a lone --merge-report is told about its
        // missing partner rather than about the job.
        if (row.name == L"--merge-report" && has(row.name) && !has(L"--merge")) return "--merge-report goes with --merge.";
        // --merge has only the ADF read bit, 1. For a read into an SCP file job is 2, the AND is
        // 0, and the row's misfit line is returned.
        if (has(row.name) && !(row.fits & job)) return std::string(row.misfit);
    }
    // An empty string means that no rule was broken; the caller tests for exactly that.
    return {};
}

std::string programNameOf(const std::vector<std::wstring>& args) {
    // Only the last part of the path is used, so tools/Morvane.exe gives Morvane.exe. The fixed
    // name stands in when the program was started without one.
    if (args.empty() || args[0].empty()) return "Morvane";
    const size_t slash = args[0].find_last_of(L"/\\");
    return toUtf8(slash == std::wstring::npos ? args[0] : args[0].substr(slash + 1));
}

}  // namespace

// Works in stages whose order matters: read all the words, answer help, then version, then report
// a bad option, choose the job, and check the options against it. Options may stand before,
// between or after the plain words. args[0] is the program name and stays first in rest, which is
// why the counts below are one higher than the words the user typed.
ConsoleCommand readCommandLine(const std::vector<std::wstring>& args) {
    ConsoleCommand command;
    const std::string programName = programNameOf(args);
    std::vector<std::wstring> rest;
    std::vector<const OptionRow*> given;
    std::string problem;
    bool optionsEnded = false, help = false, version = false;
    size_t wordsBeforeExtract = 0;  // plain words before --extract: alone, its value is the image or the folder
    for (size_t at = 0; at < args.size(); ++at) {
        const std::wstring& word = args[at];
        // The program name is kept as a plain word even if it begins with a dash.
        if (at == 0 || optionsEnded || !looksLikeOption(word)) {
            rest.push_back(word);
            continue;
        }
        // Only the first one is dropped; a second is an ordinary word, since optionsEnded is set
        // by then.
        if (word == EndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (std::any_of(std::begin(HelpOptions), std::end(HelpOptions), [&](std::wstring_view h) { return isModeWord(word, h); })) {
            // The walk goes on rather than returning, and help is answered after it, so a mistake
            // elsewhere on the line does not hide the help text.
            help = true;
            continue;
        }
        if (isModeWord(word, VersionOption)) {
            version = true;
            continue;
        }
        const OptionRow* row = findOption(word);
        if (!row) {
            // Only the first problem is kept, as later ones may just follow from it: the value of
            // an unknown option, for instance, ends up among the plain words.
            if (problem.empty()) problem = unknownOption(word);
            continue;
        }
        std::vector<std::wstring> values;
        // Required values are taken whatever they look like. In --retries -5 the -5 becomes the
        // value, and readCount refuses it with a message about the number instead of one about an
        // unknown option.
        for (int n = 0; n < row->valueCount && at + 1 < args.size(); ++n) values.push_back(args[++at]);
        // An optional value stops at anything that looks like an option, and that includes the --
        // that ends the options. A single dash is still taken as the value.
        if (row->valueCount == OptionalValue && at + 1 < args.size() && !looksLikeOption(args[at + 1]))
            values.push_back(args[++at]);
        // Counts the program name too, so 1 means that no name stood before --extract.
        if (row->name == L"--extract") wordsBeforeExtract = rest.size();
        // Reached when the line ends too early; store is skipped because it would index values
        // that are not there.
        if (row->valueCount != OptionalValue && int(values.size()) < row->valueCount) {
            if (problem.empty()) problem = "The option " + toNarrow(word) + " needs a value after it.";
            continue;
        }
        // store runs even after an earlier problem, but its own failure is reported only if it is
        // the first.
        if (!row->store(command, values) && problem.empty()) problem = std::string(row->badValue);
        given.push_back(row);
    }
    command.programName = programName;
    // Help is an answer to any line; the version is a line of its own, so a script that reads it
    // does not run something else it did not mean.
    if (help) {
        command.job = ConsoleJob::Help;
        return command;
    }
    if (version) {
        // Skipping the program name is in range, since version can be set only by a word after it.
        // Repeating --version is allowed; any other word is refused and named in the message.
        const auto other = std::find_if(args.begin() + 1, args.end(),
                                        [](const std::wstring& word) { return !isModeWord(word, VersionOption); });
        command.job = other == args.end() ? ConsoleJob::Version : ConsoleJob::BadOptions;
        if (other != args.end()) command.problem = "--version takes no other words: " + toUtf8(*other) + ".";
        return command;
    }
    // Checked before a job is chosen, because after a bad option the plain words may not mean what
    // they seem to.
    if (!problem.empty()) {
        command.job = ConsoleJob::BadOptions;
        command.problem = problem;
        return command;
    }

    const bool convert = std::any_of(given.begin(), given.end(), [](const OptionRow* r) { return r->name == L"--convert"; });
    if (convert) {
        // Both file names were taken as the option's values, so only the program name may be left.
        if (rest.size() > 1) {
            command.job = ConsoleJob::BadOptions;
            command.problem = "--convert takes two file names and no port.";
            return command;
        }
        command.job = ConsoleJob::Convert;
    } else if (!command.options.batchFolder.empty()) {
        // The folder was taken by --batch, which leaves the program name and the port: exactly
        // two.
        if (rest.size() != 2) {
            command.job = ConsoleJob::BadOptions;
            command.problem = "--batch takes the port and a folder, and no file name.";
            return command;
        }
        command.job = ConsoleJob::Batch;
        command.portName = rest[1];
    } else if (command.options.extract && rest.size() == 2) {
        // --extract IMAGE DIR, or IMAGE --extract DIR: the two names in the order they stand.
        command.job = ConsoleJob::Extract;
        // Copied first, because extractFolder is overwritten below. For --extract disk.adf out the
        // count is 1, so the value is the image and rest[1] the folder. For disk.adf --extract out
        // the count is 2 and the roles are the other way round.
        const std::wstring value = command.options.extractFolder;
        command.inputName = wordsBeforeExtract == 1 ? value : rest[1];
        command.options.extractFolder = wordsBeforeExtract == 1 ? rest[1] : value;
        // In --extract --undelete disk.adf the option gets no value and the only name lands in the
        // folder. Clearing it makes misfitOf ask for the missing folder.
        if (command.inputName.empty()) command.options.extractFolder.clear();
    } else if (command.options.info && rest.size() == 2) {
        // One plain word beside --info is the image, not a port. With a port and a file the line
        // is a read that lists the image afterwards.
        command.job = ConsoleJob::ImageInfo;
        command.inputName = rest[1];
    } else {
        // readDocumentedForms returns a fresh command, so the options already stored and the
        // program name are put back into it.
        const ConsoleOptions options = command.options;
        command = readDocumentedForms(rest);
        command.options = options;
        command.programName = programName;
        // Returns before the check below, which assigns problem and would replace the message with
        // an empty one.
        if (command.job == ConsoleJob::BadOptions) return command;
    }
    command.problem = misfitOf(command, given);
    if (!command.problem.empty()) command.job = ConsoleJob::BadOptions;
    return command;
}

std::string optionsHelp() {
    constexpr size_t Column = 34;
    std::string text;
    for (const OptionRow& row : OptionTable) {
        std::string left = "  " + toNarrow(row.name) + (row.values.empty() ? "" : " " + std::string(row.values));
        // Pads the left part to column 34, or by a single space when it is too long. The row of
        // --on-error is 31 characters wide and gets three spaces, so the help texts line up.
        left.resize(std::max(Column, left.size() + 1), ' ');
        text += left + std::string(row.help) + "\n";
    }
    return text;
}

}  // namespace Tarvelin
