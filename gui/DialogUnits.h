#pragma once
// Controls placed the way a dialog resource places them: rectangles in dialog units of the
// parent's font, through wx's dialog-unit conversion.
//
// GTK's controls do not shrink with the font, so a rectangle can be lower than the control
// needs. Such a control keeps its best height and is centred on its rectangle, which keeps rows
// of controls lined up instead of clipping them.
#include <wx/string.h>

class wxStaticText;
class wxWindow;

namespace Tarvelin {

struct DialogRect {
    int x, y, width, height;
};

void placeControl(wxWindow* control, const DialogRect& rect);

// A drop-down list's rectangle includes its opened list; the closed control is placed as if
// its rectangle were ClosedDropDownHeight units high.
inline constexpr int ClosedDropDownHeight = 12;
void placeDropDown(wxWindow* control, const DialogRect& rect);

// Like placeControl, and the width grows to the best width when the control's text needs more
// (labels, check boxes and radio buttons, whose text GTK draws larger than the rectangle).
void placeLabel(wxWindow* control, const DialogRect& rect);

// A static text at rect; style as for wxStaticText (wxALIGN_RIGHT for labels before controls).
wxStaticText* addStaticText(wxWindow* parent, const wxString& text, const DialogRect& rect, long style = 0);

}  // namespace Tarvelin
