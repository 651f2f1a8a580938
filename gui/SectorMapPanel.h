#pragma once
// An ADF read's sector map in a window: cylinders across, the lower side's sectors above the
// upper side's, one square per sector in the state's colour, and a legend that counts each
// state. The progress dialog fills it in track by track; the completion dialog keeps it.
#include <array>

#include <wx/window.h>

#include "imaging/SectorMap.h"
#include "imaging/SectorMapLegend.h"

namespace Tarvelin {

class SectorMapPanel : public wxWindow {
public:
    // width: the panel's whole width in pixels; its height follows from the map and the font.
    SectorMapPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, int width, const SectorMap& map);

    void showMap(const SectorMap& map);
    const SectorMap& map() const { return map_; }

    // The sector under a point of the panel, as "Cylinder 5, lower side, sector 5: Bad
    // checksum"; empty off the grid.
    wxString describeAt(const wxPoint& point) const;

private:
    struct Layout {
        bool wide = false;  // the sides named in full, not only lettered
        int numberStep = 10;  // between the cylinder numbers above the grid
        int gridLeft = 0, gridTop = 0;
        int pitchX = 0, pitchY = 0, cellW = 0, cellH = 0;
        int sideGap = 0;
        std::array<wxPoint, SectorStateLooks.size()> legend{};  // each state's entry, in the legend's order
        int height = 0;
    };
    Layout layOut(int width) const;
    wxRect cellRect(int cylinder, int head, int sector) const;
    void onPaint();

    SectorMap map_;
    Layout layout_;
};

}  // namespace Tarvelin
