#pragma once
// Statics that report clicks as button commands of their own ID, drawn by the program: GTK's
// labels and images have no window of their own and do not see the mouse.
#include <wx/bitmap.h>
#include <wx/window.h>

namespace Tarvelin {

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
