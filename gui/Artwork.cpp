// The disk is laid out on a 100 x 100 grid and scaled to the picture:
//
//     6 +-------[ shutter 27..73 ]---\  94        body 6..94, top-right corner cut by 8
//       |        |  [slot]  |         |          shutter 27..73 x 6..42, slot 50..62 x 12..36
//       |        +----------+         |
//    50 |   +--------------------+    |          label 16..84 x 50..91, coloured band on top,
//       |   |  Morvane           |    |          the name, then flux transitions
//       |   |  | || |  | ||  |   |    |
//    94 +[]-+--------------------+----+          write-protect hole 10..16 x 83..89
#include "gui/Artwork.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/graphics.h>

namespace Tarvelin {
namespace {

// Turns grid units into pixels: x and y add the origin, len only scales. In a 48 x 32 picture the
// side is 32 and the left origin 8, so x(50) is 8 + 50 x 0.32 = 24 while len(50) is 16.
class Grid {
public:
    Grid(double originX, double originY, double side) : x0_(originX), y0_(originY), unit_(side / 100.0) {}
    double x(double v) const { return x0_ + v * unit_; }
    double y(double v) const { return y0_ + v * unit_; }
    double len(double v) const { return v * unit_; }

private:
    double x0_, y0_, unit_;
};

void addRoundedRect(wxGraphicsPath& path, const Grid& g, double left, double top, double right, double bottom, double r) {
    path.AddRoundedRectangle(g.x(left), g.y(top), g.len(right - left), g.len(bottom - top), g.len(r));
}

// Goes clockwise from just right of the top-left corner. The top-right corner is a straight cut
// from (86, 6) to (94, 14); the other three are arcs of radius 5.
wxGraphicsPath bodyPath(wxGraphicsContext& gc, const Grid& g) {
    const double l = 6, t = 6, r = 94, b = 94, corner = 5, cut = 8;
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(g.x(l + corner), g.y(t));
    path.AddLineToPoint(g.x(r - cut), g.y(t));
    path.AddLineToPoint(g.x(r), g.y(t + cut));
    // AddArcToPoint also draws the straight line up to where the arc begins, so the sides need no
    // calls of their own.
    path.AddArcToPoint(g.x(r), g.y(b), g.x(r - corner), g.y(b), g.len(corner));
    path.AddArcToPoint(g.x(l), g.y(b), g.x(l), g.y(b - corner), g.len(corner));
    path.AddArcToPoint(g.x(l), g.y(t), g.x(l + corner), g.y(t), g.len(corner));
    path.CloseSubpath();
    return path;
}

// What a picture of this size can show clearly: outlines from 24 pixels, the name from 40,
// the flux from 60; the smallest icons are flat shapes.
struct Detail {
    // Of the icon sizes, 16 gets no detail, 24 and 32 get outlines, 48 adds the name, and 64 and
    // above have everything.
    explicit Detail(double side) : outlines(side >= 24), name(side >= 40), flux(side >= 60) {}
    bool outlines, name, flux;
};

// The width is in grid units but never below one pixel: 0.8 units at 48 pixels would be 0.38 and
// becomes 1. The context keeps its pen from shape to shape, so the small sizes must set a
// transparent one explicitly.
void outline(wxGraphicsContext& gc, const Grid& g, const Detail& detail, const wxColour& colour, double width) {
    if (detail.outlines) gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(std::max(1.0, g.len(width)))));
    else gc.SetPen(*wxTRANSPARENT_PEN);
}

void drawBody(wxGraphicsContext& gc, const Grid& g, const Detail& detail) {
    wxGraphicsPath body = bodyPath(gc, g);
    gc.SetBrush(gc.CreateLinearGradientBrush(g.x(0), g.y(6), g.x(0), g.y(94), wxColour(0x3f, 0x72, 0xbd), wxColour(0x1c, 0x3c, 0x73)));
    outline(gc, g, detail, wxColour(0x12, 0x2b, 0x55), 1.2);
    gc.DrawPath(body);
    // Write-protect hole.
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(wxColour(0x10, 0x24, 0x45)));
    gc.DrawRoundedRectangle(g.x(10), g.y(83), g.len(6), g.len(6), g.len(1));
}

void drawShutter(wxGraphicsContext& gc, const Grid& g, const Detail& detail) {
    wxGraphicsGradientStops metal(wxColour(0xf3, 0xf5, 0xf7), wxColour(0xc4, 0xca, 0xd1));
    // The two constructor colours sit at 0 and 1. The darkest stop, at 0.55, falls at x = 27 +
    // 0.55 x 46 = 52.3, a little right of the shutter's middle.
    metal.Add(wxColour(0xa9, 0xb1, 0xba), 0.55f);
    metal.Add(wxColour(0xe4, 0xe8, 0xec), 0.8f);
    gc.SetBrush(gc.CreateLinearGradientBrush(g.x(27), g.y(0), g.x(73), g.y(0), metal));
    outline(gc, g, detail, wxColour(0x7d, 0x86, 0x91), 0.8);
    wxGraphicsPath shutter = gc.CreatePath();
    // The top corners stay square because they lie on the body's upper edge; only the lower two
    // are rounded.
    shutter.MoveToPoint(g.x(27), g.y(6));
    shutter.AddLineToPoint(g.x(73), g.y(6));
    shutter.AddArcToPoint(g.x(73), g.y(42), g.x(71), g.y(42), g.len(2));
    shutter.AddArcToPoint(g.x(27), g.y(42), g.x(27), g.y(40), g.len(2));
    shutter.CloseSubpath();
    gc.DrawPath(shutter);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(wxColour(0x26, 0x2d, 0x36)));
    gc.DrawRoundedRectangle(g.x(50), g.y(12), g.len(12), g.len(24), g.len(1.5));
}

// Flux transitions: gaps of 4, 6 and 8 units stand for the three MFM cell lengths.
void drawFlux(wxGraphicsContext& gc, const Grid& g) {
    // The gaps add up to 54, so the lines run from x = 23 to 77 and stay within the base line
    // drawn from 20 to 80. A longer list would run past it.
    static constexpr std::array<double, 10> Gaps{4, 4, 6, 4, 8, 4, 6, 6, 4, 8};
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(0x1c, 0x3c, 0x73)).Width(std::max(1.0, g.len(1.6))).Cap(wxCAP_BUTT)));
    wxGraphicsPath flux = gc.CreatePath();
    double x = 23;
    // Ten gaps need eleven lines, hence the <= here and the check before a gap is read.
    for (size_t i = 0; i <= Gaps.size(); ++i) {
        flux.MoveToPoint(g.x(x), g.y(79));
        flux.AddLineToPoint(g.x(x), g.y(86));
        if (i < Gaps.size()) x += Gaps[i];
    }
    flux.MoveToPoint(g.x(20), g.y(86));
    flux.AddLineToPoint(g.x(80), g.y(86));
    gc.StrokePath(flux);
}

void drawName(wxGraphicsContext& gc, const Grid& g) {
    const wxString name = "Morvane";
    // Starts at 15 units high and shrinks a pixel at a time until the name is at most 60 units
    // wide, which leaves a margin inside the 68-unit label. Six pixels is the floor, even if the
    // name is still too wide.
    int pixels = std::max(6, static_cast<int>(g.len(15)));
    for (; pixels > 6; --pixels) {
        gc.SetFont(wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold()), wxColour(0x1c, 0x3c, 0x73));
        double width = 0, height = 0;
        gc.GetTextExtent(name, &width, &height);
        if (width <= g.len(60)) break;
    }
    // Set again because the loop may end without having set this size: at 40 pixels the start is
    // already 6 and the loop never runs, and a step from 7 to 6 also leaves it untested.
    gc.SetFont(wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold()), wxColour(0x1c, 0x3c, 0x73));
    double width = 0, height = 0, descent = 0, leading = 0;
    gc.GetTextExtent(name, &width, &height, &descent, &leading);
    // DrawText takes the top-left corner, so half the measured size is subtracted to centre the
    // name on (50, 67.5).
    gc.DrawText(name, g.x(50) - width / 2, g.y(67.5) - height / 2);
}

void drawLabel(wxGraphicsContext& gc, const Grid& g, const Detail& detail) {
    wxGraphicsPath label = gc.CreatePath();
    addRoundedRect(label, g, 16, 50, 84, 91, 3);
    gc.SetBrush(wxBrush(wxColour(0xfb, 0xfa, 0xf6)));
    outline(gc, g, detail, wxColour(0xb8, 0xbf, 0xc8), 0.6);
    gc.DrawPath(label);
    // The coloured band along the top of the label.
    gc.Clip(g.x(16), g.y(50), g.len(68), g.len(detail.name ? 7 : 12));
    wxGraphicsGradientStops band(wxColour(0xf5, 0xa6, 0x23), wxColour(0xe2, 0x45, 0x3c));
    gc.SetBrush(gc.CreateLinearGradientBrush(g.x(16), g.y(0), g.x(84), g.y(0), band));
    gc.SetPen(*wxTRANSPARENT_PEN);
    // The whole label shape is filled again under the clip, so the band follows the label's
    // rounded top corners and ends in a straight lower edge.
    wxGraphicsPath top = gc.CreatePath();
    addRoundedRect(top, g, 16, 50, 84, 91, 3);
    gc.FillPath(top);
    // The name and the flux lie below the band and would be cut away if the clip were still set.
    gc.ResetClip();
    if (detail.name) drawName(gc, g);
    if (detail.flux) drawFlux(gc, g);
    // From 24 pixels to just under 40 a single grey bar stands in for the name.
    if (!detail.name && detail.outlines) {
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(0x9a, 0xa4, 0xb0)).Width(std::max(1.0, g.len(4)))));
        gc.StrokeLine(g.x(26), g.y(76), g.x(74), g.y(76));
    }
}

}  // namespace

// Draws the disk in the largest centred square that fits; the rest of the picture stays
// transparent.
wxImage drawDiskPicture(const wxSize& size) {
    wxImage image(size.x, size.y, true);
    image.InitAlpha();
    // InitAlpha leaves the image opaque, so the alpha is cleared to make everything outside the
    // disk see-through.
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(size.x) * static_cast<size_t>(size.y));
    const double side = std::min(size.x, size.y);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        // Without a graphics context the caller gets a fully transparent image of the requested
        // size.
        if (!gc) return image;
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        const Grid g((size.x - side) / 2, (size.y - side) / 2, side);
        const Detail detail(side);
        // The order matters: the body is filled first and would cover the shutter and the label if
        // it came later.
        drawBody(*gc, g, detail);
        drawShutter(*gc, g, detail);
        drawLabel(*gc, g, detail);
    }  // the image receives the drawing when the context goes
    return image;
}

wxBitmap makeLogoBitmap(const wxSize& size) { return wxBitmap(drawDiskPicture(size)); }

wxIconBundle makeApplicationIcons() {
    wxIconBundle icons;
    // Each size is drawn afresh, not scaled from a larger one, so that the detail is chosen for
    // that size.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(drawDiskPicture(wxSize(side, side))));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace Tarvelin
