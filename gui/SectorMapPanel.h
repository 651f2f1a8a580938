#pragma once
// A read's sector map in a window: cylinders across, the lower side's sectors above the upper
// side's, one square per sector in its kind's colour and mark (codec/SectorMapLegend.h), and
// a legend that counts each kind. The progress dialog fills it in track by track, the
// completion dialog keeps it, and the larger view draws it as large as its window allows.
#include <array>

#include <wx/window.h>

#include "codec/SectorMap.h"
#include "codec/SectorMapLegend.h"

namespace Tarvelin {

class SectorMapPanel : public wxWindow {
public:
    // The gap between two squares at the smallest pitch: a square of SmallestMapCell pixels.
    static constexpr int SmallestPitch = SmallestMapCell + 1;

    // width: the panel's width in pixels, widened where the squares would be smaller than
    // SmallestMapCell; its height follows from the map and the font.
    SectorMapPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, int width, const SectorMap& map);

    // The squares as large as the panel's size allows, laid out again whenever it changes;
    // the panel then takes the smallest size that still draws them at SmallestMapCell.
    void fitToSize();

    void showMap(const SectorMap& map);
    const SectorMap& map() const { return map_; }

    // The sector under a point of the panel, as "Cylinder 5, lower side, sector 5: Bad
    // checksum"; empty off the grid.
    wxString describeAt(const wxPoint& point) const;
    // Where the panel draws a sector, in its own pixels.
    wxRect cellRect(int cylinder, int head, int sector) const;

private:
    struct Layout {
        bool wide = false;    // the sides named in full, not only lettered
        int numberStep = 10;  // between the cylinder numbers above the grid
        int gridLeft = 0, gridTop = 0;
        int pitch = 0, cell = 0;
        int sideGap = 0;
        int swatch = 0;
        std::array<wxPoint, SectorStateLooks.size()> legend{};  // each kind's entry, in the legend's order
        wxSize size;
    };
    // pitch 0: the largest that fits area (its height too, when it has one).
    Layout layOut(wxSize area, int pitch) const;
    int labelWidth(bool wide) const;
    void onPaint();

    SectorMap map_;
    Layout layout_;
};

}  // namespace Tarvelin
