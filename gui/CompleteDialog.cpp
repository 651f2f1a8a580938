/*
 * Builds and runs the borderless box shown at the end of a job. The constructor places everything
 * by hand: the picture at the top left, an optional sector map to its right, and under the picture
 * a column of optional parts, each starting below the one before. The client size grows along with
 * them and is set once all of them are placed. ShowModal then starts the sound and blocks until
 * the OK button or a key closes the dialog. The larger map opens as a second modal window on top.
 */
#include "gui/CompleteDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/stattext.h>

#include "gui/Artwork.h"
#include "gui/SectorMapPanel.h"
#include "gui/SectorMapWindow.h"
#include "gui/WindowFocus.h"
#include "base/WideText.h"
#include "gui/logic/TextWrap.h"
#include "gui/logic/WaveSound.h"

namespace Tarvelin {
namespace {

constexpr size_t DamagedFilesShown = 6;  // the rest are counted: the console and the report list them all
constexpr int DamagedFilesMargin = 8;

// Eight paths give six lines and then "and 2 more"; exactly six give no such line.
std::wstring damagedFilesText(const std::vector<std::string>& paths) {
    std::wstring text = L"Hit by bad or missing sectors:";
    for (size_t i = 0; i < paths.size() && i < DamagedFilesShown; ++i) text += L"\n    " + fromUtf8(paths[i]);
    if (paths.size() > DamagedFilesShown) text += L"\n    and " + std::to_wstring(paths.size() - DamagedFilesShown) + L" more";
    return text;
}

// The picture fills the dialog; pressing in its top strip and moving drags the dialog, which
// has no caption of its own to drag.
class PictureWithDragStrip : public wxWindow {
public:
    PictureWithDragStrip(wxWindow* parent, wxWindowID id, const wxBitmap& picture)
        : wxWindow(parent, id, wxPoint(0, 0), picture.GetSize(), wxBORDER_NONE), picture_(picture) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // The window has the picture's size, so drawing the bitmap covers all of it and no
        // background needs clearing.
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.DrawBitmap(picture_, 0, 0);
        });
        Bind(wxEVT_LEFT_DOWN, &PictureWithDragStrip::onDown, this);
        Bind(wxEVT_MOTION, &PictureWithDragStrip::onMotion, this);
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { endDrag(); });
        // The capture is already gone here, so only the flag is reset; ReleaseMouse must not be
        // called without a capture.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    }
    bool AcceptsFocus() const override { return false; }

private:
    void onDown(wxMouseEvent& event) {
        if (event.GetPosition().y >= CompletionDragStripHeight) return;
        wxWindow* top = wxGetTopLevelParent(this);
        // The distance from the dialog's corner to the pointer, in screen coordinates, stays
        // constant during the drag. With the dialog at (300, 200) and a press at screen (350, 210)
        // it is (50, 10); moving the pointer to (400, 260) puts the dialog at (350, 250).
        grabOffset_ = ClientToScreen(event.GetPosition()) - top->GetPosition();
        dragging_ = true;
        // Without the capture, a quick movement that leaves the window would end the stream of
        // motion events and the dialog would stay behind.
        CaptureMouse();
    }
    void onMotion(wxMouseEvent& event) {
        if (!dragging_ || !event.LeftIsDown()) return;
        wxGetTopLevelParent(this)->Move(ClientToScreen(event.GetPosition()) - grabOffset_);
    }
    void endDrag() {
        if (!dragging_) return;
        dragging_ = false;
        if (HasCapture()) ReleaseMouse();
    }

    wxBitmap picture_;
    bool dragging_ = false;
    wxPoint grabOffset_;
};

}  // namespace

// A null map, an empty list, an empty note or an empty saveFiles leaves out its part. The sound
// and the audio output are kept as pointers and must live until ShowModal has used them.
CCompleteDialog::CCompleteDialog(wxWindow* parent, const std::vector<uint8_t>* sound, AudioOutput* audio,
                                 CompletionKind kind, const SectorMap* map,
                                 const std::vector<std::string>& damagedFiles, const std::wstring& note,
                                 std::function<void(wxWindow*)> saveFiles)
    : wxDialog(parent, 137, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxSTAY_ON_TOP),
      sound_(sound),
      audio_(audio),
      kind_(kind) {
    const wxBitmap picture(drawCompletionPicture(kind));
    auto* shown = new PictureWithDragStrip(this, Picture, picture);
    // The map beside the picture, at a size that shows each sector and its mark; under the
    // picture the button of the larger map and the files the damage hit.
    wxSize client = picture.GetSize();
    // The first free row below the column so far; 0 means that nothing has been placed under the
    // picture.
    int left = 0;
    if (map) {
        auto* panel = new SectorMapPanel(this, SectorMapView, wxPoint(client.x, 0), 0, *map);
        panel->SetCursor(wxCursor(wxCURSOR_MAGNIFIER));
        panel->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { showLargerMap(); });
        auto* larger = new wxButton(this, LargerMapButton, L"&Larger map...");
        larger->SetPosition(wxPoint(DamagedFilesMargin, client.y + DamagedFilesMargin));
        larger->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showLargerMap(); });
        // GetBottom is the last row inside the rectangle, so the next free one is one further.
        left = larger->GetRect().GetBottom() + 1;
        client.x += panel->GetSize().x;
        client.y = std::max(client.y, panel->GetSize().y);
        // A copy of its own, because the larger map is opened from event handlers that run after
        // the constructor has returned.
        map_ = *map;
    }
    if (!damagedFiles.empty()) {
        // With no button above it, the list starts from the picture's height: 164 + 8 = 172.
        const int top = std::max(left, CompletionPictureHeight);
        auto* list = new wxStaticText(this, DamagedFilesView, damagedFilesText(damagedFiles),
                                      wxPoint(DamagedFilesMargin, top + DamagedFilesMargin));
        // A list 300 pixels wide widens the dialog from 276 to 316.
        if (!map) client.x = std::max(client.x, list->GetSize().x + 2 * DamagedFilesMargin);
        left = list->GetRect().GetBottom() + 1;
    }
    if (!note.empty()) {
        // As wide as the picture: a long path breaks rather than widening the dialog.
        const int top = std::max(left, CompletionPictureHeight);
        const int width = picture.GetWidth() - 2 * DamagedFilesMargin;
        const std::wstring lines = wrapText(note, width, [this](const std::wstring& piece) { return GetTextExtent(piece).x; });
        auto* text = new wxStaticText(this, NoteView, lines, wxPoint(DamagedFilesMargin, top + DamagedFilesMargin));
        if (!map) client.x = std::max(client.x, text->GetSize().x + 2 * DamagedFilesMargin);
        left = text->GetRect().GetBottom() + 1;
    }
    if (saveFiles) {
        const int top = std::max(left, CompletionPictureHeight);
        auto* save = new wxButton(this, SaveFilesButton, L"&Save the files\u2026",
                                  wxPoint(DamagedFilesMargin, top + DamagedFilesMargin));
        // The function is captured by value, since the parameter is gone by the time the button is
        // pressed.
        save->Bind(wxEVT_BUTTON, [this, saveFiles](wxCommandEvent&) { saveFiles(this); });
        left = save->GetRect().GetBottom() + 1;
    }
    // The height only grows here, so a map panel taller than the column keeps its full height.
    if (left > 0) client.y = std::max(client.y, left + DamagedFilesMargin);
    SetClientSize(client);
    // A child of the picture window, so it lies over the picture and its position counts from the
    // picture's corner.
    auto* ok = new wxButton(shown, wxID_OK, L"OK");
    // The button keeps its place over the picture; a theme's taller button grows about its middle.
    const wxRect area = CompletionButtonArea;
    const int height = std::max(area.height, ok->GetBestSize().y);
    // A theme that wants 31 pixels instead of 23 gets y = 130 + (23 - 31) / 2 = 126, four pixels
    // more on each side.
    ok->SetSize(area.x, area.y + (area.height - height) / 2, area.width, height);
    ok->SetDefault();
    ok->SetFocus();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // The hook sees keys before the focused control does. Keys it does not use must be skipped, or
    // Tab and the button shortcuts would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Enter presses the larger map's button when it has the focus, OK everywhere else.
        const bool onLarger = FindFocus() && FindFocus()->GetId() == LargerMapButton;
        if (key == WXK_ESCAPE || ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !onLarger)) EndModal(wxID_OK);
        else event.Skip();
    });
    // Centring uses the dialog's size, so it has to follow SetClientSize.
    CentreOnParent();
    takeFocusWhenShown(*this, ok);
}

void CCompleteDialog::showLargerMap() {
    if (!map_) return;
    // The window can live on the stack because ShowModal returns only once it has been closed.
    SectorMapWindow larger(this, *map_);
    larger.ShowModal();
}

int CCompleteDialog::ShowModal() {
    // The sound is started first because the base call does not return until the dialog closes.
    // Without a sound or an output the dialog opens silently.
    if (sound_ && audio_) playWaveFromMemory(*audio_, *sound_);
    return wxDialog::ShowModal();
}

}  // namespace Tarvelin
