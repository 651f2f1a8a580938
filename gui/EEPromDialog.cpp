#include "gui/EEPromDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

#include "gui/DialogUnits.h"

namespace Tarvelin {
namespace {

// Where each box and the line under it go, in the settings' order.
struct BoxPlace {
    DialogRect box;
    DialogRect note;
};
// Row i belongs to setting i. A missing row would compile and become a zero rectangle, so a new
// setting needs its row here; {} marks a setting without a note.
constexpr std::array<BoxPlace, BoardSettings.size()> BoxPlaces{{
    {{17, 23, 265, 10}, {30, 35, 205, 8}},
    {{17, 54, 280, 10}, {29, 67, 258, 8}},
    {{17, 87, 300, 10}, {}},
    {{17, 105, 234, 10}, {}},
    {{17, 124, 308, 10}, {}},
}};

}  // namespace

CEEPromDialog::CEEPromDialog(wxWindow* parent, Function init, Function saveFunction)
    : wxDialog(parent, 145, L"Morvane EEPROM Config"), init_(std::move(init)), save_(std::move(saveFunction)) {
    SetClientSize(ConvertDialogToPixels(wxSize(333, 182)));
    addStaticText(this, L"The following settings are saved to your Morvane board:", {7, 7, 192, 8});
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const BoardSettingBox& setting = BoardSettingBoxes[i];
        boxes_[i] = new wxCheckBox(this, setting.id, setting.text);
        placeLabel(boxes_[i], BoxPlaces[i].box);
        if (setting.note) placeLabel(addStaticText(this, setting.note, BoxPlaces[i].note), BoxPlaces[i].note);
    }
    auto* saveButton = new wxButton(this, wxID_OK, L"&Save");
    placeControl(saveButton, {221, 161, 50, 14});
    auto* cancel = new wxButton(this, wxID_CANCEL, L"Cancel");
    placeControl(cancel, {276, 161, 50, 14});
    saveButton->SetDefault();
    // GTK's font draws the longest box text past the right edge of the dialog: the dialog grows
    // to fit it, and the buttons keep their place at its right.
    int right = 0;
    for (wxCheckBox* box : boxes_) right = std::max(right, box->GetRect().GetRight());
    const int margin = ConvertDialogToPixels(wxSize(7, 0)).x;
    const int extra = right + margin - GetClientSize().x;
    if (extra > 0) {
        SetClientSize(GetClientSize().x + extra, GetClientSize().y);
        for (wxButton* button : {saveButton, cancel}) button->Move(button->GetPosition() + wxPoint(extra, 0));
    }

    saveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    // Enter presses the push button that has the focus, and Save from anywhere else (a check
    // box of GTK would toggle itself instead).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER:
                if (auto* focused = dynamic_cast<wxButton*>(event.GetEventObject())) {
                    wxCommandEvent press(wxEVT_BUTTON, focused->GetId());
                    press.SetEventObject(focused);
                    focused->ProcessWindowEvent(press);
                } else {
                    save();
                }
                return;
            case WXK_ESCAPE: EndModal(wxID_CANCEL); return;
            default: event.Skip();
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        if (init_) init_(*this);
    });
    CentreOnParent();
}

BoardSettingValues CEEPromDialog::values() const {
    BoardSettingValues values{};
    for (size_t i = 0; i < boxes_.size(); ++i) values[i] = boxes_[i]->GetValue();
    return values;
}

void CEEPromDialog::setValues(const BoardSettingValues& values) {
    for (size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->SetValue(values[i]);
}

void CEEPromDialog::save() {
    // Runs before EndModal so that the function can still read the boxes of an open dialog. The
    // dialog then ends with wxID_OK whatever the function did, as it returns no result.
    if (save_) save_(*this);
    EndModal(wxID_OK);
}

}  // namespace Tarvelin
