#pragma once
// The footer of the main dialog: the version line, and the blinking notice that replaces it
// when a newer version of the program is published.
#include <optional>
#include <string>

#include "diagnostics/VersionLookup.h"

namespace Tarvelin {

// "Morvane 2.8.5, Created by " followed by the credit, " - " and the web site address.
std::wstring versionFooterText(const VersionTriple& program, const std::wstring& credit, const std::wstring& webSite);

// "V2.8 (5)": the about box's version.
std::wstring aboutVersionText(const VersionTriple& program);

// The notice for a published version newer than the program's, or nothing: the check stays
// silent when the program's own version or the published one is unknown, or not newer.
std::optional<std::wstring> updateFooterText(const std::optional<VersionTriple>& program,
                                             const std::optional<VersionTriple>& published,
                                             const std::wstring& webSite);

enum class FooterColour { HotTrack, Red };

// updateState: 0 while the version line shows, then 1 (hot-track colour) and 2 (red) in turn,
// one step per blink, for the rest of the run.
class FooterState {
public:
    int updateState() const { return updateState_; }
    void startNotice() { updateState_ = 1; }
    void blink() { updateState_ = updateState_ == 1 ? 2 : 1; }
    FooterColour colour() const { return updateState_ == 2 ? FooterColour::Red : FooterColour::HotTrack; }

private:
    int updateState_ = 0;
};

}  // namespace Tarvelin
