/*
 * Builds the version texts of the footer and the about box, and decides whether an update notice
 * is due. The footer texts write a version as three numbers joined by dots; the about box puts the
 * last one in brackets.
 */
#include "gui/logic/UpdateNotice.h"

namespace Tarvelin {
namespace {

std::wstring dotted(const VersionTriple& v) {
    return std::to_wstring(v.major) + L"." + std::to_wstring(v.minor) + L"." + std::to_wstring(v.revision);
}

}  // namespace

std::wstring versionFooterText(const VersionTriple& program, const std::wstring& credit, const std::wstring& webSite) {
    return L"Morvane " + dotted(program) + L", Created by " + credit + L" - " + webSite;
}

std::wstring aboutVersionText(const VersionTriple& program) {
    return L"V" + std::to_wstring(program.major) + L"." + std::to_wstring(program.minor) + L" (" +
           std::to_wstring(program.revision) + L")";
}

std::optional<std::wstring> updateFooterText(const std::optional<VersionTriple>& program,
                                             const std::optional<VersionTriple>& published,
                                             const std::wstring& webSite) {
    // Both versions are tested for presence before they are dereferenced, so the order of these
    // conditions must stay.
    if (!program || !published || !isNewerVersion(*published, *program)) return std::nullopt;
    return L"Morvane " + dotted(*program) + L", Update Available (V" + dotted(*published) + L") at " + webSite;
}

}  // namespace Tarvelin
