// The "Save the files..." button under the picture at the end of a read: shown only when the
// job offers it, below the map and the damaged files, and it hands the dialog to its action.
#include <wx/button.h>

#include "WindowTest.h"
#include "gui/Artwork.h"
#include "gui/CompleteDialog.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;

TEST(SaveFilesButton, OnlyWhenOfferedBelowTheRestAndItRunsItsAction) {
    REQUIRE_DISPLAY();
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) map.track(t).sectors.fill(SectorState::Good);
    map.track(10).sectors[5] = SectorState::Missing;
    wxWindow* handed = nullptr;
    CCompleteDialog dialog(nullptr, nullptr, nullptr, CompletionKind::ReadPartial, &map, {"Docs/NOTES.TXT"}, {},
                           [&](wxWindow* parent) { handed = parent; });
    wxRect button, list;
    wxString label;
    Watcher watch([&] {
        if (!dialog.IsShown()) return false;
        auto& save = control<wxButton>(dialog, CCompleteDialog::SaveFilesButton);
        button = save.GetRect();
        label = save.GetLabelText();
        list = control<wxWindow>(dialog, CCompleteDialog::DamagedFilesView).GetRect();
        saveScreenshot(dialog, "complete-read-save-files");
        click(save);
        pressKey(dialog, WXK_ESCAPE);
        return true;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(handed, &dialog);
    EXPECT_EQ(label, wxString(L"Save the files\u2026"));
    EXPECT_GE(button.y, list.GetBottom());
    EXPECT_LE(button.GetBottom(), dialog.GetClientSize().y);

    CCompleteDialog plain(nullptr, nullptr, nullptr, CompletionKind::ReadComplete, &map);
    EXPECT_EQ(plain.FindWindow(CCompleteDialog::SaveFilesButton), nullptr);
}

}  // namespace
