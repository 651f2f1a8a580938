/*
 * Two self-painted controls turn a left-button release inside their area into a button command
 * that the surrounding dialog can handle by ID. Both paint in the same way, first the parent's
 * background colour over everything and then the text or bitmap, and a setter that changes what is
 * shown asks for a repaint. The colour functions are separate from the controls and pick a link
 * colour by its contrast with the background.
 */
#include "gui/ClickableControls.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>

namespace Tarvelin {
namespace {

void sendClick(wxWindow* control) {
    // A command event climbs from the control to its parents, so a dialog can bind the click by
    // ID. The handlers run before this call returns.
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->ProcessWindowEvent(click);
}

void paintParentBackground(wxWindow* control, wxDC& dc) {
    dc.SetBackground(wxBrush(control->GetParent()->GetBackgroundColour()));
    dc.Clear();
}

double luminance(const wxColour& c) {
    const auto linear = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}

constexpr double LinkContrast = 4.5;

}  // namespace

// The order of the colours does not matter. White and black have luminances 1 and 0, which gives
// 1.05 / 0.05 = 21.
double contrastRatio(const wxColour& a, const wxColour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour readableLinkColour(const wxColour& system, const wxColour& background) {
    // The validity test comes first because an invalid colour has no components to measure.
    if (system.IsOk() && contrastRatio(system, background) >= LinkContrast) return system;
    const wxColour blue(0, 84, 166);
    // On a dark background, the light blue of links there.
    return contrastRatio(blue, background) >= LinkContrast ? blue : wxColour(120, 190, 255);
}

ClickableText::ClickableText(wxWindow* parent, wxWindowID id, const wxString& text, int alignment)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      text_(text), alignment_(alignment) {
    // wxAutoBufferedPaintDC needs this style. Nothing else erases the background, so onPaint must
    // fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ClickableText::onPaint, this);
    Bind(wxEVT_LEFT_UP, &ClickableText::onClick, this);
}

// Only the text is repainted. The control keeps its size, so a caller with longer text has to lay
// it out again.
void ClickableText::SetLabel(const wxString& text) {
    if (text == text_) return;
    text_ = text;
    Refresh();
}

bool ClickableText::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxWindow::SetForegroundColour(colour);
    Refresh();
    return changed;
}

wxSize ClickableText::DoGetBestSize() const {
    wxClientDC dc(const_cast<ClickableText*>(this));
    dc.SetFont(GetFont());
    return dc.GetTextExtent(text_);
}

void ClickableText::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    paintParentBackground(this, dc);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.DrawLabel(text_, GetClientRect(), alignment_ | wxALIGN_CENTRE_VERTICAL);
}

void ClickableText::onClick(wxMouseEvent& event) {
    event.Skip();
    if (GetClientRect().Contains(event.GetPosition())) sendClick(this);
}

ClickablePicture::ClickablePicture(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ClickablePicture::onPaint, this);
    Bind(wxEVT_LEFT_UP, &ClickablePicture::onClick, this);
}

void ClickablePicture::setBitmap(const wxBitmap& bitmap) {
    bitmap_ = bitmap;
    Refresh();
}

void ClickablePicture::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    paintParentBackground(this, dc);
    if (!bitmap_.IsOk()) return;
    const wxSize area = GetClientSize();
    // A bitmap larger than the area gets negative offsets and is cropped evenly on both sides.
    dc.DrawBitmap(bitmap_, (area.x - bitmap_.GetWidth()) / 2, (area.y - bitmap_.GetHeight()) / 2, true);
}

void ClickablePicture::onClick(wxMouseEvent& event) {
    event.Skip();
    if (GetClientRect().Contains(event.GetPosition())) sendClick(this);
}

}  // namespace Tarvelin
