#include "gui/logic/ImageFileNames.h"

#include <cwctype>

namespace Tarvelin {
namespace {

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

bool showsScpNotes(int formatIndex) { return formatIndex == 1; }

bool isSCPFileName(const std::wstring& name) { return hasUpperExtension(name, L"SCP"); }
bool isIPFFileName(const std::wstring& name) { return hasUpperExtension(name, L"IPF"); }

bool adfOptionsEnabled(const std::wstring& name) { return !isSCPFileName(name) && !isIPFFileName(name); }

}  // namespace Tarvelin
