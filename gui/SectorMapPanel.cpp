// The panel, from the top:
//
//            0         10        20   ...      cylinder numbers every ten (twenty when the squares are small)
//   Lower    ##########################...     sectors 0 .. n-1 of the lower side, one row each ("L")
//   Upper    ##########################...     the upper side's, after a small gap
//   [] Good 1759  [] Bad checksum 1  [] Missing 0  [] Not read 0      legend, wrapped to fit
#include "gui/SectorMapPanel.h"

#include <algorithm>
#include <string>

#include <wx/dcbuffer.h>

#include "imaging/SectorMapLegend.h"

namespace Tarvelin {
namespace {

constexpr int Margin = 6;
constexpr int WideWidth = 420;  // below this the sides are only lettered
constexpr int LegendGap = 14;   // between two legend entries
const wxColour Paper(255, 255, 255), Ink(43, 51, 61), Quiet(110, 118, 128);

wxColour colourOf(SectorState state) {
    const MapColour c = mapColourOf(state);
    return {c.r, c.g, c.b};
}

// The widest text an entry can have: its name and a count of as many digits as the disk has
// sectors, so the legend does not move as the counts grow.
wxString widestEntry(const SectorStateLook& look, int sectors) {
    return wxString(look.name) + L" " + wxString(std::to_string(sectors).size(), L'8');
}

const wchar_t* sideName(bool wide, int head) {
    if (wide) return head == 0 ? L"Lower" : L"Upper";
    return head == 0 ? L"L" : L"U";
}

// Cells this small would hide a lone bad sector among good ones: those are drawn a size larger.
bool standsOut(SectorState state) { return state == SectorState::BadChecksum || state == SectorState::Missing; }

}  // namespace

SectorMapPanel::SectorMapPanel(wxWindow* parent, wxWindowID id, const wxPoint& position, int width,
                               const SectorMap& map)
    : wxWindow(parent, id, position, wxSize(width, 10), wxBORDER_NONE), map_(map) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(parent->GetFont().Smaller());
    layout_ = layOut(width);
    SetSize(width, layout_.height);
    SetMinSize(wxSize(width, layout_.height));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        const wxString text = describeAt(event.GetPosition());
        if (text != GetToolTipText()) SetToolTip(text);
    });
}

void SectorMapPanel::showMap(const SectorMap& map) {
    map_ = map;
    Refresh(false);
}

SectorMapPanel::Layout SectorMapPanel::layOut(int width) const {
    Layout l;
    const int textHeight = GetCharHeight();
    l.wide = width >= WideWidth;
    const int labelWidth = std::max(GetTextExtent(sideName(l.wide, 0)).x, GetTextExtent(sideName(l.wide, 1)).x) + 6;
    const int cylinders = std::max(1, map_.cylinders());
    const int rows = DiskHeads * map_.sectorsPerTrack();

    l.pitchX = std::max(2, (width - 2 * Margin - labelWidth) / cylinders);
    l.gridLeft = (width - labelWidth - cylinders * l.pitchX) / 2 + labelWidth;  // centred in what is left
    l.gridTop = Margin + textHeight + 2;
    l.numberStep = l.pitchX >= 5 ? 10 : 20;
    // A high-density disk has twice the rows: they are kept lower so the panel stays compact.
    l.pitchY = std::min(l.pitchX, map_.hd() ? 4 : 6);
    l.cellW = l.pitchX >= 4 ? l.pitchX - 1 : l.pitchX;
    l.cellH = l.pitchY >= 4 ? l.pitchY - 1 : l.pitchY;
    l.sideGap = std::max(3, l.pitchY);
    const int gridBottom = l.gridTop + rows * l.pitchY + l.sideGap;

    // The legend flows into as many lines as it needs.
    int x = Margin, y = gridBottom + 6;
    const int sectors = map_.trackCount() * map_.sectorsPerTrack();
    for (size_t n = 0; n < SectorStateLooks.size(); ++n) {
        const int entry = textHeight + 4 + GetTextExtent(widestEntry(SectorStateLooks[n], sectors)).x;
        if (x > Margin && x + entry > width - Margin) {
            x = Margin;
            y += textHeight + 4;
        }
        l.legend[n] = wxPoint(x, y);
        x += entry + LegendGap;
    }
    l.height = y + textHeight + 4 + Margin;
    return l;
}

wxRect SectorMapPanel::cellRect(int cylinder, int head, int sector) const {
    const Layout& l = layout_;
    const int row = head * map_.sectorsPerTrack() + sector;
    return {l.gridLeft + cylinder * l.pitchX, l.gridTop + row * l.pitchY + head * l.sideGap, l.cellW, l.cellH};
}

wxString SectorMapPanel::describeAt(const wxPoint& point) const {
    for (int head = 0; head < DiskHeads; ++head)
        for (int sector = 0; sector < map_.sectorsPerTrack(); ++sector) {
            const wxRect first = cellRect(0, head, sector);
            if (point.y < first.y || point.y >= first.y + layout_.pitchY || point.x < first.x) continue;
            const int cylinder = (point.x - first.x) / layout_.pitchX;
            if (cylinder >= map_.cylinders()) return {};
            const SectorState state = map_.state(cylinder, head, sector);
            const char* name = "";
            for (const SectorStateLook& look : SectorStateLooks)
                if (look.state == state) name = look.name;
            return wxString::Format(L"Cylinder %d, %s side, sector %d: %s", cylinder, head == 0 ? L"lower" : L"upper",
                                    sector, name);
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
        dc.DrawText(wxString::Format(L"%d", c), l.gridLeft + c * l.pitchX, Margin);
    dc.SetTextForeground(Ink);
    const int rowsHigh = map_.sectorsPerTrack() * l.pitchY;
    for (int head = 0; head < DiskHeads; ++head)
        dc.DrawText(sideName(l.wide, head), Margin, cellRect(0, head, 0).y + (rowsHigh - GetCharHeight()) / 2);

    dc.SetPen(*wxTRANSPARENT_PEN);
    const bool small = l.cellW < 4;
    for (const bool emphasised : {false, true})
        for (int head = 0; head < DiskHeads; ++head)
            for (int sector = 0; sector < map_.sectorsPerTrack(); ++sector)
                for (int c = 0; c < map_.cylinders(); ++c) {
                    const SectorState state = map_.state(c, head, sector);
                    if (emphasised != (small && standsOut(state))) continue;
                    dc.SetBrush(wxBrush(colourOf(state)));
                    dc.DrawRectangle(emphasised ? cellRect(c, head, sector).Inflate(1) : cellRect(c, head, sector));
                }

    const SectorTotals totals = map_.totals();
    const int textHeight = GetCharHeight();
    dc.SetTextForeground(Ink);
    for (size_t n = 0; n < SectorStateLooks.size(); ++n) {
        const SectorStateLook& look = SectorStateLooks[n];
        const wxPoint at = l.legend[n];
        dc.SetBrush(wxBrush(colourOf(look.state)));
        dc.DrawRectangle(at.x, at.y + 2, textHeight - 4, textHeight - 4);
        dc.DrawText(wxString::Format(L"%s %d", look.name, countOf(totals, look.state)), at.x + textHeight, at.y);
    }
}

}  // namespace Tarvelin
