#pragma once
// The program's pictures, drawn by code so they are sharp at every size the font gives the
// dialog: the product logo (bitmap 133) and the application icon (icon group 128).
#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

namespace Tarvelin {

// A 3.5" disk with the product name and a run of flux transitions on its label, as large as
// fits size, centred, on a transparent background.
wxImage drawDiskPicture(const wxSize& size);

wxBitmap makeLogoBitmap(const wxSize& size);

// The same disk at 16 to 256 pixels; the small sizes leave out the name and the flux.
wxIconBundle makeApplicationIcons();

}  // namespace Tarvelin
