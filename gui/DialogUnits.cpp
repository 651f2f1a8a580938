/*
 * Turns rectangles in dialog units into pixel positions and sizes for controls. The public
 * functions all end in place() and differ in the height they pass and in whether the width may
 * grow. The conversion uses the parent's font, so a control needs its parent before it is placed.
 */
#include "gui/DialogUnits.h"

#include <algorithm>

#include <wx/stattext.h>
#include <wx/window.h>

namespace Tarvelin {
namespace {

void place(wxWindow* control, const DialogRect& rect, bool growWidth) {
    const wxWindow* parent = control->GetParent();
    const wxPoint origin = parent->ConvertDialogToPixels(wxPoint(rect.x, rect.y));
    const wxSize size = parent->ConvertDialogToPixels(wxSize(rect.width, rect.height));
    control->InvalidateBestSize();  // the text may have changed since the control was made
    const wxSize best = control->GetBestSize();
    const int height = std::max(size.y, best.y);
    const int width = growWidth ? std::max(size.x, best.x) : size.x;
    // A rectangle 20 pixels high and a best height of 26 give an offset of -3 and a height of 26;
    // when the rectangle is high enough the offset is 0.
    control->SetSize(origin.x, origin.y + (size.y - height) / 2, width, height);
}

}  // namespace

void placeControl(wxWindow* control, const DialogRect& rect) { place(control, rect, false); }

void placeDropDown(wxWindow* control, const DialogRect& rect) {
    place(control, {rect.x, rect.y, rect.width, ClosedDropDownHeight}, false);
}

void placeLabel(wxWindow* control, const DialogRect& rect) { place(control, rect, true); }

wxStaticText* addStaticText(wxWindow* parent, const wxString& text, const DialogRect& rect, long style) {
    // Without wxST_NO_AUTORESIZE a later SetLabel would shrink or grow the control to its text and
    // undo the placement.
    auto* control = new wxStaticText(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, style | wxST_NO_AUTORESIZE);
    placeControl(control, rect);
    return control;
}

}  // namespace Tarvelin
