/*
 * Picks the program to name when a port is taken and words the message about it, falling back to a
 * general text when none can be named.
 */
#include "gui/logic/PortHolder.h"

#include <array>
#include <cwctype>

namespace Tarvelin {
namespace {

struct KnownHolder {
    const wchar_t* executable;  // upper case, compared as a whole
    const wchar_t* name;
};

constexpr std::array<KnownHolder, 2> KnownHolders{{
    {L"HXCFLOPPYEMULATOR.EXE", L"HxCFloppyEmulator"},
    {L"CURA.EXE", L"Ultimaker Cura"},
}};

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// Linux executables carry no ".exe"; the same programs are known by either form.
const wchar_t* knownName(const std::wstring& executable) {
    // Both forms meet here: "cura" becomes "CURA" and matches once ".EXE" is added, while
    // "Cura.exe" matches directly.
    const std::wstring name = upper(executable);
    for (const KnownHolder& known : KnownHolders)
        if (name == known.executable || name + L".EXE" == known.executable) return known.name;
    return nullptr;
}

}  // namespace

std::optional<std::wstring> portHolderName(const PortHolderSearch& search) {
    // The whole list is searched for known programs first, so a known one wins over an unknown one
    // found earlier.
    for (const std::wstring& executable : search.executables)
        if (const wchar_t* name = knownName(executable)) return std::wstring(name);
    // Only the first entry is considered here; if it is empty, no holder is named.
    if (search.holdersOnly && !search.executables.empty() && !search.executables.front().empty())
        return search.executables.front();
    return std::nullopt;
}

std::wstring portInUseMessage(const std::optional<std::wstring>& holder) {
    if (!holder) return L"Unable to connect to this COM port. Another application is using it.";
    return L"Unable to connect to this COM port.\n\n" + *holder +
           L" is using it.\n\nPlease close this application and try again.";
}

}  // namespace Tarvelin
