// The panel, from the top:
//
//            0         10        20   ...      cylinder numbers every ten (twenty when the squares are small)
//   Lower    ##########################...     sectors 0 .. n-1 of the lower side, one row each ("L")
//   Upper    ##########################...     the upper side's, after a gap
//   [] Good 1759  [] Good from flux 0  [] Bad checksum 1  ...      legend, wrapped to fit
//
// Squares are at least SmallestMapCell pixels with a gap of at least one between them; a
// larger pitch widens both.
#include "gui/SectorMapPanel.h"

#include <algorithm>
#include <string>

#include <wx/dcbuffer.h>

namespace Tarvelin {
namespace {

constexpr int Margin = 6;
constexpr int WideWidth = 420;  // below this the sides are only lettered
constexpr int LegendGap = 14;   // between two legend entries
const wxColour Paper(255, 255, 255), Ink(43, 51, 61), Quiet(96, 104, 114);

wxColour colourOf(MapColour c) { return {c.r, c.g, c.b}; }

// The widest text an entry can have: its name and a count of as many digits as the disk has
// sectors, so the legend does not move as the counts grow.
wxString widestEntry(const SectorStateLook& look, int sectors) {
    return wxString(look.name) + L" " + wxString(std::to_string(sectors).size(), L'8');
}

const wchar_t* sideName(bool wide, int head) {
    if (wide) return head == 0 ? L"Lower" : L"Upper";
    return head == 0 ? L"L" : L"U";
}

int gapOf(int pitch) { return std::max(1, pitch / 7); }

void drawSquare(wxDC& dc, const wxRect& at, const SectorStateLook& look) {
    dc.SetBrush(wxBrush(colourOf(look.colour)));
    dc.DrawRectangle(at);
    const std::vector<MarkRect> mark = markRects(look.mark, at.width);
    if (mark.empty()) return;
    dc.SetBrush(wxBrush(colourOf(look.markColour)));
    for (const MarkRect& m : mark) dc.DrawRectangle(at.x + m.x, at.y + m.y, m.width, m.height);
}

}  // namespace

SectorMapPanel::SectorMapPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, int width,
                               const SectorMap& map)
    : wxWindow(parent, id, position, wxSize(width, 10), wxBORDER_NONE), map_(map) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(parent->GetFont().Smaller());
    layout_ = layOut(wxSize(width, 0), 0);
    SetSize(layout_.size);
    SetMinSize(layout_.size);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        const wxString text = describeAt(event.GetPosition());
        if (text != GetToolTipText()) SetToolTip(text);
        event.Skip();
    });
}

void SectorMapPanel::fitToSize() {
    SetMinSize(layOut(wxSize(0, 0), SmallestPitch).size);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        layout_ = layOut(event.GetSize(), 0);
        Refresh(false);
        event.Skip();
    });
    layout_ = layOut(GetSize(), 0);
    Refresh(false);
}

void SectorMapPanel::showMap(const SectorMap& map) {
    map_ = map;
    Refresh(false);
}

int SectorMapPanel::labelWidth(bool wide) const {
    return std::max(GetTextExtent(sideName(wide, 0)).x, GetTextExtent(sideName(wide, 1)).x) + 6;
}

SectorMapPanel::Layout SectorMapPanel::layOut(wxSize area, int pitch) const {
    Layout l;
    const int textHeight = GetCharHeight();
    const int cylinders = std::max(1, map_.cylinders());
    const int rows = DiskHeads * map_.sectorsPerTrack();
    // The legend's entries in their widest, on as few lines as the width allows.
    l.swatch = std::max(SmallestMapCell + 2, textHeight - 4);
    const int sectors = map_.trackCount() * map_.sectorsPerTrack();
    const auto legendLines = [&](int width, bool place, int top) {
        int x = Margin, y = top, lines = 1;
        for (size_t n = 0; n < SectorStateLooks.size(); ++n) {
            const int entry = l.swatch + 4 + GetTextExtent(widestEntry(SectorStateLooks[n], sectors)).x;
            if (x > Margin && x + entry > width - Margin) {
                x = Margin;
                y += textHeight + 4;
                ++lines;
            }
            if (place) l.legend[n] = wxPoint(x, y);
            x += entry + LegendGap;
        }
        return lines;
    };

    l.wide = area.x >= WideWidth;
    if (pitch == 0) {
        pitch = (area.x - 2 * Margin - labelWidth(l.wide)) / cylinders;
        if (area.y > 0) {
            // As high as the squares may grow: what the numbers, the side gap and the legend leave.
            const int lines = legendLines(area.x, false, 0);
            const int fixed = 2 * Margin + textHeight + 2 + 6 + lines * (textHeight + 4);
            pitch = std::min(pitch, (area.y - fixed) / (rows + 1));  // the side gap is a pitch high
        }
    }
    l.pitch = std::max(SmallestPitch, pitch);
    l.cell = l.pitch - gapOf(l.pitch);
    l.sideGap = std::max(4, l.pitch);
    const int gridWidth = cylinders * l.pitch;
    if (area.x < 2 * Margin + labelWidth(l.wide) + gridWidth) {
        // Wider than asked, with the labels as short as they can be.
        l.wide = 2 * Margin + labelWidth(true) + gridWidth >= WideWidth;
        area.x = 2 * Margin + labelWidth(l.wide) + gridWidth;
    }
    const int label = labelWidth(l.wide);
    l.gridLeft = (area.x - label - gridWidth) / 2 + label;  // centred in what is left
    l.gridTop = Margin + textHeight + 2;
    l.numberStep = GetTextExtent(L"80").x + 4 <= 10 * l.pitch ? 10 : 20;
    const int gridBottom = l.gridTop + rows * l.pitch + l.sideGap;
    const int lines = legendLines(area.x, true, gridBottom + 6);
    l.size = wxSize(area.x, std::max(area.y, gridBottom + 6 + lines * (textHeight + 4) + Margin));
    return l;
}

wxRect SectorMapPanel::cellRect(int cylinder, int head, int sector) const {
    const Layout& l = layout_;
    const int row = head * map_.sectorsPerTrack() + sector;
    return {l.gridLeft + cylinder * l.pitch, l.gridTop + row * l.pitch + head * l.sideGap, l.cell, l.cell};
}

wxString SectorMapPanel::describeAt(const wxPoint& point) const {
    for (int head = 0; head < DiskHeads; ++head)
        for (int sector = 0; sector < map_.sectorsPerTrack(); ++sector) {
            const wxRect first = cellRect(0, head, sector);
            if (point.y < first.y || point.y >= first.y + layout_.pitch || point.x < first.x) continue;
            const int cylinder = (point.x - first.x) / layout_.pitch;
            if (cylinder >= map_.cylinders()) return {};
            return wxString::Format(L"Cylinder %d, %s side, sector %d: %s", cylinder, head == 0 ? L"lower" : L"upper",
                                    sector, lookOf(mapKindOf(map_, cylinder, head, sector)).name);
        }
    return {};
}

void SectorMapPanel::onPaint() {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(Paper));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(200, 205, 210)));  // a frame: the completion dialog has none of its own
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(GetFont());
    const Layout& l = layout_;

    dc.SetTextForeground(Quiet);
    for (int c = 0; c < map_.cylinders(); c += l.numberStep)
        dc.DrawText(wxString::Format(L"%d", c), l.gridLeft + c * l.pitch, Margin);
    dc.SetTextForeground(Ink);
    const int rowsHigh = map_.sectorsPerTrack() * l.pitch;
    for (int head = 0; head < DiskHeads; ++head)
        dc.DrawText(sideName(l.wide, head), Margin, cellRect(0, head, 0).y + (rowsHigh - GetCharHeight()) / 2);

    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int head = 0; head < DiskHeads; ++head)
        for (int sector = 0; sector < map_.sectorsPerTrack(); ++sector)
            for (int c = 0; c < map_.cylinders(); ++c)
                drawSquare(dc, cellRect(c, head, sector), lookOf(mapKindOf(map_, c, head, sector)));

    const MapKindCounts counts = countKinds(map_);
    const int textHeight = GetCharHeight();
    dc.SetTextForeground(Ink);
    for (size_t n = 0; n < SectorStateLooks.size(); ++n) {
        const SectorStateLook& look = SectorStateLooks[n];
        const wxPoint at = l.legend[n];
        drawSquare(dc, wxRect(at.x, at.y + (textHeight - l.swatch) / 2, l.swatch, l.swatch), look);
        dc.DrawText(wxString::Format(L"%s %d", look.name, countOf(counts, look.kind)), at.x + l.swatch + 4, at.y);
    }
}

}  // namespace Tarvelin
