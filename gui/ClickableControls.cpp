/*
 * Two small windows, one for a line of text and one for a bitmap, paint themselves over their
 * parent's background colour and turn a released left button into a wxEVT_BUTTON. Their setters
 * store the new content and call Refresh, so the drawing itself happens later, in onPaint. Because
 * the click is sent as a command event, a parent can bind to either control as it would to a real
 * button.
 */
#include "gui/ClickableControls.h"

#include <wx/dcbuffer.h>

namespace Tarvelin {
namespace {

void sendClick(wxWindow* control) {
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->ProcessWindowEvent(click);
}

void paintParentBackground(wxWindow* control, wxDC& dc) {
    dc.SetBackground(wxBrush(control->GetParent()->GetBackgroundColour()));
    dc.Clear();
}

}  // namespace

ClickableText::ClickableText(wxWindow* parent, wxWindowID id, const wxString& text, int alignment)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      text_(text), alignment_(alignment) {
    // wxAutoBufferedPaintDC needs this style; it also stops a separate background erase, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ClickableText::onPaint, this);
    Bind(wxEVT_LEFT_UP, &ClickableText::onClick, this);
}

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
    // Measuring needs a device context, and its constructor takes a non-const window.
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
    // Half the spare space goes on each side: a 32-pixel bitmap in a 40-pixel area starts at 4. A
    // larger bitmap starts at a negative offset and loses its edges evenly.
    dc.DrawBitmap(bitmap_, (area.x - bitmap_.GetWidth()) / 2, (area.y - bitmap_.GetHeight()) / 2, true);
}

void ClickablePicture::onClick(wxMouseEvent& event) {
    event.Skip();
    if (GetClientRect().Contains(event.GetPosition())) sendClick(this);
}

}  // namespace Tarvelin
