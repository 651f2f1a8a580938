#pragma once
// Statics that report clicks as button commands of their own ID, drawn by the program: GTK's
// labels and images have no window of their own and do not see the mouse.
#include <wx/bitmap.h>
#include <wx/window.h>

namespace Tarvelin {

// The system's colour of links (its hot-track colour) where it stands out from background as
// a link should, by a contrast ratio of 4.5 at least; a plain dark link blue where it does not
// (Wine's is a light grey on its light grey dialogs).
wxColour readableLinkColour(const wxColour& system, const wxColour& background);

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const wxColour& a, const wxColour& b);

// One line of text, left-aligned or centred in its rectangle, in a colour of its own.
class ClickableText : public wxWindow {
public:
    ClickableText(wxWindow* parent, wxWindowID id, const wxString& text, int alignment = wxALIGN_LEFT);
    void SetLabel(const wxString& text) override;
    wxString GetLabel() const override { return text_; }
    bool SetForegroundColour(const wxColour& colour) override;
    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void onPaint(wxPaintEvent&);
    void onClick(wxMouseEvent&);

    wxString text_;
    int alignment_;
};

// A bitmap centred in its rectangle.
class ClickablePicture : public wxWindow {
public:
    ClickablePicture(wxWindow* parent, wxWindowID id);
    void setBitmap(const wxBitmap& bitmap);
    bool AcceptsFocus() const override { return false; }

private:
    void onPaint(wxPaintEvent&);
    void onClick(wxMouseEvent&);

    wxBitmap bitmap_;
};

}  // namespace Tarvelin
