#pragma once
// The program's pictures, drawn by code so they are sharp at every size the font gives the
// dialog: the product logo (bitmap 133), the application icon (icon group 128) and the six
// pictures of the completion dialog (bitmaps 136 to 145).
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include "gui/logic/CompletionKind.h"

namespace Tarvelin {

// A 3.5" disk with the product name and a run of flux transitions on its label, as large as
// fits size, centred, on a transparent background.
wxImage drawDiskPicture(const wxSize& size);

wxBitmap makeLogoBitmap(const wxSize& size);

// The same disk at 16 to 256 pixels; the small sizes leave out the name and the flux.
wxIconBundle makeApplicationIcons();

// The completion pictures are this size, the completion dialog's whole client area.
inline constexpr int CompletionPictureWidth = 276;
inline constexpr int CompletionPictureHeight = 164;
// The strip along the top by which the borderless completion dialog is dragged.
inline constexpr int CompletionDragStripHeight = 24;
// Where the dialog's OK button sits over the picture, clear of what the picture says.
inline const wxRect CompletionButtonArea{100, 130, 75, 23};

// The picture of a job's successful end: where the data went (disk to file, or file to disk),
// a badge on the result saying how it went, a headline and two lines that say it in words.
wxImage drawCompletionPicture(CompletionKind kind);

}  // namespace Tarvelin
