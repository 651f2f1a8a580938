// The six completion pictures, 276 x 164 pixels each:
//
//      0 +--------------------------------------------+
//        | Headline                       (band: drag) |  0..24  band in the kind's colour
//     31 |      [source]   ====>   [target](badge)     |  31..87 disk and file, read or write way
//     92 |            first line of the result         |
//    106 |            second line of the result        |
//    130 |               [      OK      ]              |  130..153 left to the dialog's button
//    164 +--------------------------------------------+
//
// A read goes from the disk to a file tagged with its format; a write from the file to the
// disk. The badge tells the result at a glance: a tick, "!", a flux wave or "?".
#include <array>
#include <cstring>
#include <memory>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "gui/Artwork.h"

namespace Tarvelin {
namespace {

enum class Badge { Tick, Exclamation, Flux, Question };
enum class Direction { DiskToFile, FileToDisk };

// Nothing wraps or shortens these texts. Each result line must fit the picture's 276 pixels in the
// 11-pixel font, and the headline, which starts at 10, must end before the grip dots at 250.
struct CompletionArt {
    CompletionKind kind;
    const wchar_t* headline;
    const wchar_t* lines[2];
    wxColour colour;
    Badge badge;
    Direction direction;
    const wchar_t* fileTag;  // the format on the file, or nullptr for any image
};

const wxColour Green(0x2e, 0x9d, 0x48), Amber(0xe0, 0x8e, 0x0b), Red(0xd2, 0x3f, 0x31), Blue(0x2f, 0x6f, 0xc0),
    Slate(0x6b, 0x77, 0x85);

// Rows may stand in any order, since artOf searches by kind. A new kind needs a row of its own:
// one row too many does not compile, but one too few leaves an entry whose text pointers are null.
const std::array<CompletionArt, CompletionKindCount>& artTable() {
    static const std::array<CompletionArt, CompletionKindCount> table{{
        {CompletionKind::ReadComplete, L"Disk Read Complete",
         {L"Every track was read into the ADF file", L"and every checksum was good."}, Green, Badge::Tick,
         Direction::DiskToFile, L"ADF"},
        {CompletionKind::ReadPartial, L"Disk Read with Errors",
         {L"The file was saved, but it may hold", L"checksum errors, missing or invalid data."}, Amber,
         Badge::Exclamation, Direction::DiskToFile, nullptr},
        {CompletionKind::ScpReadComplete, L"SCP File Created",
         {L"The disk's flux was saved to the SCP file.", L"Flux files carry no error information."}, Blue,
         Badge::Flux, Direction::DiskToFile, L"SCP"},
        {CompletionKind::WriteVerified, L"Disk Written Successfully",
         {L"Every track of the image file was", L"written to the disk successfully."}, Green, Badge::Tick,
         Direction::FileToDisk, nullptr},
        {CompletionKind::WriteWithErrors, L"Disk Written with Errors",
         {L"Some tracks did not verify: the disk", L"may not read correctly."}, Red, Badge::Exclamation,
         Direction::FileToDisk, L"ADF"},
        {CompletionKind::WriteUnverified, L"Disk Written, Not Verified",
         {L"Verification was off, so nothing tells", L"whether the disk reads back correctly."}, Slate,
         Badge::Question, Direction::FileToDisk, nullptr},
    }};
    return table;
}

const CompletionArt& artOf(CompletionKind kind) {
    for (const CompletionArt& art : artTable())
        if (art.kind == kind) return art;
    // A kind without a row gets the first one, so the reference returned is valid for any value.
    return artTable().front();
}

// Blends from a at share 0 to b at share 1, so share must stay within 0 and 1 for the channels to
// fit a byte. White mixed with 0.10 of Green has red 255 + (46 - 255) * 0.10 = 234.1, cut to 234;
// the whole colour is (234, 245, 236).
wxColour mix(const wxColour& a, const wxColour& b, double share) {
    auto channel = [share](unsigned char x, unsigned char y) { return static_cast<unsigned char>(x + (y - x) * share); };
    return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()));
}

// The size is in pixels, not points, because the picture's layout is fixed in pixels and must not
// grow with the screen's resolution. A width of 0 leaves the letter width to the font.
wxFont pixelFont(int pixels, bool bold = false) {
    wxFontInfo info(wxSize(0, pixels));
    info.Family(wxFONTFAMILY_SWISS);
    if (bold) info.Bold();
    return wxFont(info);
}

// Measures with the font set last on gc, so SetFont must come before the call. top is the upper
// edge of the text, not its baseline; a text 200 wide centred on 138 starts at 38.
void drawCentredText(wxGraphicsContext& gc, const wxString& text, double centreX, double top) {
    double width = 0, height = 0;
    gc.GetTextExtent(text, &width, &height);
    gc.DrawText(text, centreX - width / 2, top);
}

// A sheet with a folded corner, a few lines of text and, when given, a band with the format.
void drawFile(wxGraphicsContext& gc, double left, double top, double width, double height, const wchar_t* tag,
              const wxColour& colour) {
    const double fold = width * 0.28;
    wxGraphicsPath sheet = gc.CreatePath();
    sheet.MoveToPoint(left, top);
    sheet.AddLineToPoint(left + width - fold, top);
    sheet.AddLineToPoint(left + width, top + fold);
    sheet.AddLineToPoint(left + width, top + height);
    sheet.AddLineToPoint(left, top + height);
    sheet.CloseSubpath();
    gc.SetBrush(wxBrush(wxColour(0xfd, 0xfd, 0xfb)));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(0x8c, 0x96, 0xa3)).Width(1.4)));
    gc.DrawPath(sheet);
    // This path is left open: filling closes it, while the slanted side keeps the outline already
    // drawn for the sheet.
    wxGraphicsPath corner = gc.CreatePath();
    corner.MoveToPoint(left + width - fold, top);
    corner.AddLineToPoint(left + width - fold, top + fold);
    corner.AddLineToPoint(left + width, top + fold);
    gc.SetBrush(wxBrush(wxColour(0xdd, 0xe2, 0xe8)));
    gc.DrawPath(corner);

    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(0xb4, 0xbc, 0xc6)).Width(2.2).Cap(wxCAP_BUTT)));
    const double lineLeft = left + 7, lineRight = left + width - 7;
    // Three lines leave room for the band. On the 44 x 54 sheet the fold is 12.3, so they lie
    // about 16, 22 and 28 below the top, and the band starts at 35. Without a band five lines fit,
    // the last at about 40.
    const int lines = tag ? 3 : 5;
    for (int i = 0; i < lines; ++i) {
        const double y = top + fold + 4 + i * 6;
        // The last line stops at 60 percent of the width, like the end of a paragraph.
        gc.StrokeLine(lineLeft, y, i == lines - 1 ? lineLeft + (lineRight - lineLeft) * 0.6 : lineRight, y);
    }
    if (!tag) return;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(colour));
    // The band leaves the corner free where a read's badge sits.
    const double bandWidth = width - 19;
    // On a 44-pixel sheet the band spans 4 to 29. A badge centred on the right edge, with radius
    // 13 and half its outline, reaches back to 29.75 and so just misses it.
    gc.DrawRoundedRectangle(left + 4, top + height - 19, bandWidth, 14, 2);
    gc.SetFont(pixelFont(10, true), *wxWHITE);
    drawCentredText(gc, tag, left + 4 + bandWidth / 2, top + height - 18.5);
}

void drawArrow(wxGraphicsContext& gc, double fromX, double toX, double y, const wxColour& colour) {
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(5).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
    // The shaft stops 6 short of the tip. For a tip at 164 it ends at 158 and its round cap at
    // 160.5, so it does not blunt the point.
    gc.StrokeLine(fromX, y, toX - 6, y);
    wxGraphicsPath head = gc.CreatePath();
    head.MoveToPoint(toX - 12, y - 9);
    head.AddLineToPoint(toX, y);
    head.AddLineToPoint(toX - 12, y + 9);
    gc.StrokePath(head);
}

// Every mark is placed by offsets from the centre and has to stay inside the radius of 13. The
// white outline sets the badge off from the picture it overlaps.
void drawBadge(wxGraphicsContext& gc, Badge badge, double centreX, double centreY, const wxColour& colour) {
    const double r = 13;
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(*wxWHITE).Width(2.5)));
    gc.SetBrush(wxBrush(colour));
    gc.DrawEllipse(centreX - r, centreY - r, 2 * r, 2 * r);
    const wxGraphicsPen mark = gc.CreatePen(wxGraphicsPenInfo(*wxWHITE).Width(3.2).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND));
    switch (badge) {
        case Badge::Tick: {
            gc.SetPen(mark);
            wxGraphicsPath tick = gc.CreatePath();
            tick.MoveToPoint(centreX - 6, centreY + 0.5);
            tick.AddLineToPoint(centreX - 1.5, centreY + 5);
            tick.AddLineToPoint(centreX + 6.5, centreY - 5);
            gc.StrokePath(tick);
            break;
        }
        case Badge::Exclamation:
            gc.SetPen(mark);
            gc.StrokeLine(centreX, centreY - 7, centreX, centreY + 1.5);
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.SetBrush(*wxWHITE_BRUSH);
            // The round cap carries the stroke above down to about 3.1 below the centre, so a dot
            // from 4 to 8 stays separate.
            gc.DrawEllipse(centreX - 2, centreY + 4, 4, 4);
            break;
        case Badge::Flux: {
            // Flux transitions at the three MFM spacings.
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(*wxWHITE).Width(2).Cap(wxCAP_ROUND)));
            const double xs[] = {-7.5, -4.5, 0, 3, 7.5};
            // The farthest stroke ends, 7.5 across and 5.5 up or down, lie about 9.3 from the
            // centre, inside the circle.
            for (double x : xs) gc.StrokeLine(centreX + x, centreY - 5.5, centreX + x, centreY + 5.5);
            break;
        }
        case Badge::Question:
            gc.SetFont(pixelFont(19, true), *wxWHITE);
            drawCentredText(gc, L"?", centreX, centreY - 11.5);
            break;
    }
}

}  // namespace

wxImage drawCompletionPicture(CompletionKind kind) {
    const CompletionArt& art = artOf(kind);
    const int w = CompletionPictureWidth, h = CompletionPictureHeight;
    wxImage image(w, h, true);
    {
        // The context writes its drawing back to the image when it is destroyed. The inner block
        // ends its life before the image is returned; returning from inside the block after
        // drawing could hand back an unfinished picture.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        // Without a context the result is a plain black image, still of full size, so the dialog's
        // layout holds.
        if (!gc) return image;
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);

        // Ground, band with the headline, and a frame: the dialog has none of its own.
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, h, *wxWHITE, mix(*wxWHITE, art.colour, 0.10)));
        gc->DrawRectangle(0, 0, w, h);
        gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, CompletionDragStripHeight, mix(art.colour, *wxWHITE, 0.12),
                                                   mix(art.colour, *wxBLACK, 0.08)));
        gc->DrawRectangle(0, 0, w, CompletionDragStripHeight);
        gc->SetFont(pixelFont(13, true), *wxWHITE);
        double width = 0, height = 0;
        gc->GetTextExtent(art.headline, &width, &height);
        gc->DrawText(art.headline, 10, (CompletionDragStripHeight - height) / 2);
        // Grip dots at the right end of the band: it can be dragged.
        gc->SetBrush(wxBrush(mix(art.colour, *wxWHITE, 0.55)));
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                gc->DrawEllipse(w - 26 + column * 5, 8.5 + row * 5, 2.5, 2.5);

        // Source, arrow, target: the disk is 56 pixels, the file 44 x 54.
        const double rowTop = 31, rowMiddle = 58, diskSide = 56, fileWidth = 44, fileHeight = 54;
        // Both centres are 68 pixels from the picture's middle at 138, so swapping disk and file
        // for a write keeps the row balanced.
        const double leftCentre = 70, rightCentre = 206;
        const wxBitmap disk(drawDiskPicture(wxSize(int(diskSide), int(diskSide))));
        const bool reads = art.direction == Direction::DiskToFile;
        const double diskCentre = reads ? leftCentre : rightCentre;
        const double fileCentre = reads ? rightCentre : leftCentre;
        // Starting one pixel above the file centres both on the arrow's line: the disk covers 30
        // to 86 and the file 31 to 85, each with its middle at 58.
        gc->DrawBitmap(disk, diskCentre - diskSide / 2, rowTop - 1, diskSide, diskSide);
        drawFile(*gc, fileCentre - fileWidth / 2, rowTop, fileWidth, fileHeight, art.fileTag, art.colour);
        // For a read, the disk ends at 98 and the file starts at 184; for a write, the file ends
        // at 92 and the disk starts at 178. The arrow from 112 to 164 clears them both ways.
        drawArrow(*gc, 112, 164, rowMiddle, mix(art.colour, wxColour(0x9a, 0xa4, 0xb0), 0.35));
        const double targetRight = reads ? fileCentre + fileWidth / 2 : diskCentre + diskSide / 2 - 3;
        // Drawn after the target so that it lies on top, at its lower right: x is 228 on a read's
        // file and 231 on a write's disk, y is 79.
        drawBadge(*gc, art.badge, targetRight, rowTop + fileHeight - 6, art.colour);

        gc->SetFont(pixelFont(11), wxColour(0x2b, 0x33, 0x3d));
        drawCentredText(*gc, art.lines[0], w / 2.0, 92);
        drawCentredText(*gc, art.lines[1], w / 2.0, 106);

        // DrawRectangle fills as well as outlines, so without a transparent brush the frame would
        // paint over the picture.
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(mix(art.colour, *wxBLACK, 0.25)).Width(1)));
        // Half-pixel coordinates centre the one-pixel pen on the outermost pixels: the right side
        // lies at 275.5, inside the 276-pixel width.
        gc->DrawRectangle(0.5, 0.5, w - 1, h - 1);
    }
    return image;
}

}  // namespace Tarvelin
