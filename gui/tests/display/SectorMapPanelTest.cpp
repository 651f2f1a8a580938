// The sector map panel: what each square stands for, as its tooltip says it, and a panel that
// keeps its size while the map fills in, wide or narrow, double or high density.
#include <wx/frame.h>

#include <map>

#include "WindowTest.h"
#include "gui/SectorMapPanel.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;

// Every description the panel gives over its whole area, counted by text.
std::map<wxString, int> descriptionsOf(const SectorMapPanel& panel) {
    std::map<wxString, int> seen;
    const wxSize size = panel.GetSize();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) ++seen[panel.describeAt({x, y})];
    return seen;
}

TEST(SectorMapPanel, EachSquareIsDescribedAsTheSectorItStandsFor) {
    REQUIRE_DISPLAY();
    wxFrame frame(nullptr, wxID_ANY, L"map");  // never shown
    for (const int width : {276, 700}) {
        SCOPED_TRACE(width);
        SectorMap map(false, 80);
        for (int t = 0; t < map.trackCount(); ++t) {
            map.track(t).done = true;
            map.track(t).sectors.fill(SectorState::Good);
        }
        map.track(10).sectors[5] = SectorState::BadChecksum;
        map.track(159).sectors[10] = SectorState::Missing;
        SectorMapPanel panel(&frame, wxID_ANY, wxPoint(0, 0), width, map);
        const std::map<wxString, int> seen = descriptionsOf(panel);
        EXPECT_EQ(seen.count(L"Cylinder 5, lower side, sector 5: Bad checksum"), 1u);
        EXPECT_EQ(seen.count(L"Cylinder 79, upper side, sector 10: Missing"), 1u);
        EXPECT_EQ(seen.count(L"Cylinder 0, lower side, sector 0: Good"), 1u);
        EXPECT_EQ(seen.count(L"Cylinder 80, lower side, sector 0: Good"), 0u);
        EXPECT_GT(seen.at(wxString()), 0);  // the numbers, names and legend describe nothing
        EXPECT_EQ(seen.size(), 1u + 1760u);  // every sector somewhere, and only once each
        // As wide as asked, or wider where the squares would be smaller than SmallestMapCell.
        if (width == 700) EXPECT_EQ(panel.GetSize().x, width);
        else EXPECT_GT(panel.GetSize().x, width);
    }
}

TEST(SectorMapPanel, TheSizeFollowsTheDiskNotHowFarTheReadHasGot) {
    REQUIRE_DISPLAY();
    wxFrame frame(nullptr, wxID_ANY, L"map");  // never shown
    for (const bool hd : {false, true}) {
        SCOPED_TRACE(hd ? "HD" : "DD");
        SectorMap empty(hd, 82);
        SectorMapPanel panel(&frame, wxID_ANY, wxPoint(0, 0), 276, empty);
        const wxSize size = panel.GetSize();
        SectorMap full = empty;
        for (int t = 0; t < full.trackCount(); ++t) full.track(t).sectors.fill(SectorState::Good);
        panel.showMap(full);
        EXPECT_EQ(panel.GetSize(), size);
        EXPECT_EQ(panel.map().totals().good, full.totals().good);
        // Squares large enough for their marks, with a gap to the next each way.
        const wxRect first = panel.cellRect(0, 0, 0);
        EXPECT_GE(first.width, SmallestMapCell);
        EXPECT_EQ(first.width, first.height);
        EXPECT_GT(panel.cellRect(1, 0, 0).x, first.GetRight() + 1);
        EXPECT_GT(panel.cellRect(0, 0, 1).y, first.GetBottom() + 1);
        EXPECT_LE(panel.cellRect(81, 1, full.sectorsPerTrack() - 1).GetRight(), size.x);
        EXPECT_EQ(descriptionsOf(panel).size(), 1u + size_t(full.trackCount() * full.sectorsPerTrack()));
    }
}

}  // namespace
