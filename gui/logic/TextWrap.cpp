/*
 * Splits the text at its line breaks, then fills each output line word by word for as long as the
 * joined text fits. A word too wide for a line is cut up with fittingStart, and what remains of it
 * begins the next line. width must be in the unit that measure returns.
 */
#include "gui/logic/TextWrap.h"

#include <vector>

namespace Tarvelin {
namespace {

// The longest start of word that fits: ending after a path separator when one does, else the
// most characters that fit, at least one.
size_t fittingStart(const std::wstring& word, int width, const std::function<int(const std::wstring&)>& measure) {
    // Starting at 1 makes the cut at least one character long, so the loop in wrapLine ends even
    // when a single character is too wide.
    size_t most = 1, afterSeparator = 0;
    for (size_t n = 1; n <= word.size() && measure(word.substr(0, n)) <= width; ++n) {
        most = n;
        if (word[n - 1] == L'/' || word[n - 1] == L'\\') afterSeparator = n;
    }
    // For "C:\disks\game.adf" at a width of 10 characters, most is 10 but the cut comes at 9,
    // after "disks\".
    return afterSeparator > 0 ? afterSeparator : most;
}

void wrapLine(const std::wstring& line, int width, const std::function<int(const std::wstring&)>& measure,
              std::vector<std::wstring>& out) {
    std::wstring current;
    size_t at = 0;
    // at may equal the size, so an empty line still gets one pass and is kept as an empty line;
    // size + 1 ends the loop.
    while (at <= line.size()) {
        const size_t space = line.find(L' ', at);
        std::wstring word = line.substr(at, space == std::wstring::npos ? std::wstring::npos : space - at);
        at = space == std::wstring::npos ? line.size() + 1 : space + 1;
        const std::wstring joined = current.empty() ? word : current + L" " + word;
        if (measure(joined) <= width) {
            current = joined;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        current.clear();
        while (!word.empty() && measure(word) > width) {
            const size_t cut = fittingStart(word, width, measure);
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        current = word;
    }
    out.push_back(current);
}

}  // namespace

std::wstring wrapText(const std::wstring& text, int width, const std::function<int(const std::wstring&)>& measure) {
    std::vector<std::wstring> lines;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find(L'\n', at);
        wrapLine(text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at), width, measure, lines);
        at = end == std::wstring::npos ? text.size() + 1 : end + 1;
    }
    std::wstring wrapped;
    for (size_t i = 0; i < lines.size(); ++i) wrapped += (i == 0 ? L"" : L"\n") + lines[i];
    return wrapped;
}

}  // namespace Tarvelin
