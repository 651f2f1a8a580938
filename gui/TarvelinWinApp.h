#pragma once
// The application object: runs the main dialog modally and ends the program with it.
#include <memory>

#include <wx/app.h>

#include "gui/UserMessages.h"
#include "gui/logic/SettingsStore.h"

namespace Tarvelin {

class CTarvelinWinApp : public wxApp {
public:
    bool OnInit() override;
    // The main dialog's modal loop is the program's only loop.
    int OnRun() override;

private:
    std::unique_ptr<SettingsStore> settings_;
    MessageBoxes messages_;
};

}  // namespace Tarvelin
