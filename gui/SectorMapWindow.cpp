/*
 * Wraps a sector map panel that follows its window's size in a modal dialog. The constructor first
 * lets the sizer find the smallest window, then enlarges it by as many whole pixels per square as
 * the screen allows.
 */
#include "gui/SectorMapWindow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include "gui/SectorMapPanel.h"

namespace Tarvelin {
namespace {

// The pitch the window opens with where the screen has room for it: squares of 13 pixels.
constexpr int OpeningPitch = 15;

}  // namespace

SectorMapWindow::SectorMapWindow(wxWindow* parent, const SectorMap& map)
    : wxDialog(parent, wxID_ANY, map.hd() ? L"Sector Map (HD)" : L"Sector Map (DD)", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
    panel_ = new SectorMapPanel(this, MapView, wxDefaultPosition, 0, map);
    // Set before fitToSize, which measures labels and legend in this font to find the smallest
    // size.
    panel_->SetFont(GetFont());
    panel_->fitToSize();
    auto* close = new wxButton(this, wxID_CLOSE, L"&Close");
    close->SetDefault();
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    SetEscapeId(wxID_CLOSE);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(panel_, wxSizerFlags(1).Expand().Border(wxALL, 8));
    column->Add(close, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, 8));
    SetSizer(column);
    // Large squares, but the whole window on the screen it opens on.
    const int cylinders = std::max(1, map.cylinders()), rows = 2 * map.sectorsPerTrack() + 1;
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(parent) == wxNOT_FOUND ? 0u : unsigned(wxDisplay::GetFromWindow(parent)))
                              .GetClientArea();
    const wxSize smallest = GetBestSize();
    // Room beyond the smallest window is shared among the squares: 800 spare pixels over 80
    // cylinders allow 10 more than the smallest pitch. The lowest of the three limits wins, and
    // too small a screen falls back to the smallest pitch. The extra row in the count is the gap
    // between the sides, which grows with the pitch.
    const int pitch = std::max(SectorMapPanel::SmallestPitch,
                               std::min({OpeningPitch, (screen.width * 9 / 10 - smallest.x) / cylinders + SectorMapPanel::SmallestPitch,
                                         (screen.height * 9 / 10 - smallest.y) / rows + SectorMapPanel::SmallestPitch}));
    const int grow = pitch - SectorMapPanel::SmallestPitch;
    SetMinSize(smallest);
    SetSize(smallest + wxSize(grow * cylinders, grow * rows));
    close->SetFocus();
    CentreOnParent();
}

}  // namespace Tarvelin
