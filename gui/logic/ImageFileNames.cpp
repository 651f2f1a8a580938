/*
 * Works out image file names from the format chosen for a read, and the kind of an image from its
 * name. Two notions of an ending live side by side: hasUpperExtension and nameForReadFormat take
 * the last "." of the whole text, while endingOf ignores one that sits in a folder name.
 * fittingReadName and readNameQuestion share endingOf, so the question quotes the same ending the
 * fit was judged by.
 */
#include "gui/logic/ImageFileNames.h"

#include <cwctype>

namespace Tarvelin {
namespace {

// extension has to come in upper case and without its ".", since just the name's side is
// converted: "game.scp" is compared as "SCP".
bool hasUpperExtension(const std::wstring& name, const std::wstring& extension) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring after = name.substr(dot + 1);
    for (wchar_t& c : after) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return after == extension;
}

}  // namespace

const wchar_t* readFormatExtension(int formatIndex) {
    switch (formatIndex) {
        case ReadFormatScp: return L".scp";
        case ReadFormatAdz: return L".adz";
        default: return L".adf";
    }
}

std::wstring nameForReadFormat(const std::wstring& name, int formatIndex) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0) return name;
    return name.substr(0, dot) + readFormatExtension(formatIndex);
}

namespace {

// The ending of the file's own name in lower case, without its "."; npos as the dot when none.
struct Ending {
    size_t dot = std::wstring::npos;
    std::wstring text;
};

Ending endingOf(const std::wstring& name) {
    const size_t slash = name.find_last_of(L"/\\");
    const size_t dot = name.rfind(L'.');
    Ending ending;
    // In "my.files/game" the "." is at 2 and the slash at 8, so the dot belongs to the folder and
    // ending.dot stays npos.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return ending;
    ending.dot = dot;
    ending.text = name.substr(dot + 1);
    for (wchar_t& c : ending.text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ending;
}

// The + 1 steps over the ".", so what readFormatExtension returns must begin with one.
const wchar_t* formatEnding(int formatIndex) { return readFormatExtension(formatIndex) + 1; }

const wchar_t* formatName(int formatIndex) {
    switch (formatIndex) {
        case ReadFormatScp: return L"SCP";
        case ReadFormatAdz: return L"ADZ";
        default: return L"ADF";
    }
}

}  // namespace

std::optional<std::wstring> fittingReadName(const std::wstring& name, int formatIndex) {
    const size_t slash = name.find_last_of(L"/\\");
    // Without a slash, npos + 1 wraps to 0, which cannot equal the size of a name that is not
    // empty.
    if (name.empty() || slash + 1 == name.size()) return std::nullopt;  // a folder
    const Ending ending = endingOf(name);
    if (ending.text == formatEnding(formatIndex)) return std::nullopt;
    const bool imageEnding = ending.text == L"adf" || ending.text == L"adz" || ending.text == L"scp" || ending.text == L"ipf";
    // A bare final "." counts as no ending: "game." becomes "game.adf" for format 0.
    if (ending.dot != std::wstring::npos && !ending.text.empty() && !imageEnding) return std::nullopt;
    // With ending.dot at npos, substr keeps the whole name and the ending is simply added.
    return name.substr(0, ending.dot) + L"." + formatEnding(formatIndex);
}

MessageBoxText readNameQuestion(const std::wstring& name, const std::wstring& fitting, int formatIndex,
                                bool fittingExists) {
    const Ending ending = endingOf(name);
    std::wstring text = std::wstring(L"Save to: ") + formatName(formatIndex) + L", but the file name " +
                        (ending.dot == std::wstring::npos ? std::wstring(L"has no ending.")
                                                          : L"ends in " + name.substr(ending.dot) + L".");
    text += L"\n\nThe disk will be read into:\n" + fitting;
    if (fittingExists) text += L"\n\nA file of that name exists already: the read will replace it.";
    text += L"\n\nOK reads the disk under this name; Cancel goes back to the file name.";
    return {text, L"File Name", MessageIcon::Question, MessageButtons::OkCancel};
}

bool showsScpNotes(int formatIndex) { return formatIndex == 1; }

bool isSCPFileName(const std::wstring& name) { return hasUpperExtension(name, L"SCP"); }
bool isIPFFileName(const std::wstring& name) { return hasUpperExtension(name, L"IPF"); }

bool adfOptionsEnabled(const std::wstring& name) { return !isSCPFileName(name) && !isIPFFileName(name); }

}  // namespace Tarvelin
