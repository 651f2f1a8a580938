// What --quiet holds back and how the questions are answered from the command line. The texts
// are the jobs' own: progress lines, mode banners and firmware advice are held back, final
// lines, errors and the sector map pass; a question passes only when the user has to answer.
#include "console/ConsoleOptions.h"

#include <array>
#include <string_view>

namespace Tarvelin {
namespace {

constexpr std::array<std::string_view, 9> HeldUnderQuiet = {
    "\rReading ",
    "\nWriting Track ",
    "\nCreate ",
    "\nWrite disk from ",
    "\nConvert ",
    "WARNING: ",
    "Tolvar strongly recommends",
    "That version is even better",
    "Flux image: ",
};

constexpr std::string_view ReadQuestion = "\rDisk has checksum errors/missing data.";
constexpr std::string_view WriteQuestion = "\nDisk write verify error on track";

bool startsWith(const std::string& text, std::string_view start) { return text.compare(0, start.size(), start) == 0; }

// The keys of each answer: the read question takes [R]etry, [I]gnore, [A]bort, the verify
// question [R]etry, [S]kip, [A]bort.
int keyFor(ErrorAnswer answer, bool writeQuestion) {
    switch (answer) {
        case ErrorAnswer::Ask: return 0;
        case ErrorAnswer::Retry: return 'R';
        case ErrorAnswer::Ignore: return writeQuestion ? 'S' : 'I';
        case ErrorAnswer::Abort: return 'A';
    }
    return 0;
}

}  // namespace

bool ConsoleOptions::any() const {
    return retries >= 0 || onError != ErrorAnswer::Ask || quiet || !mapFile.empty() || !reportFile.empty() ||
           !mergeFile.empty() || !mergeReport.empty() || density != DensityChoice::FromImage || info ||
           badSectorFiller || !batchFolder.empty() || batchScp || batchAdf || !summaryFile.empty();
}

void OptionsConsole::print(const std::string& text) {
    answer_ = 0;
    if (startsWith(text, ReadQuestion)) {
        answer_ = keyFor(options_.onError, false);
    } else if (startsWith(text, WriteQuestion)) {
        // The same question again is the same track: each one follows a failed series of
        // attempts. --retries asks for that many rewrites before the answer or the user.
        writeQuestions_ = text == lastWriteQuestion_ ? writeQuestions_ + 1 : 1;
        lastWriteQuestion_ = text;
        const bool moreRewrites = WriteAttemptsPerSeries * writeQuestions_ - 1 < options_.retries;
        answer_ = moreRewrites ? 'R' : keyFor(options_.onError, true);
    } else if (options_.quiet) {
        for (std::string_view held : HeldUnderQuiet)
            if (startsWith(text, held)) return;
    }
    // A question answered here is shown only when the output is not quiet.
    if (options_.quiet && answer_ != 0) return;
    inner_.print(text);
}

int OptionsConsole::readKey() {
    const int key = answer_;
    answer_ = 0;
    return key != 0 ? key : inner_.readKey();
}

}  // namespace Tarvelin
