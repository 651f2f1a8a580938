#pragma once
// The board settings dialog: the five EEPROM settings of the board as check boxes, written
// back, all five, with Save. Its init and save functions do the board's part.
#include <functional>

#include <wx/dialog.h>

#include "gui/logic/BoardSettingsRules.h"

class wxCheckBox;

namespace Tarvelin {

class CEEPromDialog : public wxDialog {
public:
    using Function = std::function<void(CEEPromDialog&)>;

    // init runs when the dialog is shown, save when Save is pressed (before the dialog ends);
    // either may be empty.
    CEEPromDialog(wxWindow* parent, Function init, Function save);

    BoardSettingValues values() const;
    void setValues(const BoardSettingValues& values);
    wxCheckBox& box(size_t index) { return *boxes_[index]; }

private:
    void save();

    Function init_;
    Function save_;
    std::array<wxCheckBox*, BoardSettings.size()> boxes_{};
};

}  // namespace Tarvelin
