/*
 * Sets up the settings store before the main dialog runs; store and message boxes are members
 * here, so they outlive the dialog using them.
 */
#include "gui/TarvelinWinApp.h"

#include "gui/TarvelinWinDlg.h"
#include "gui/UserSettings.h"

namespace Tarvelin {

bool CTarvelinWinApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    SetAppName(L"MorvaneWin");
    SetVendorName(L"Tarvelin");
    settings_ = openUserSettings();
    return true;
}

int CTarvelinWinApp::OnRun() {
    CTarvelinWinDlg dialog(nullptr, systemServices(*settings_, messages_));
    dialog.ShowModal();
    return 0;
}

}  // namespace Tarvelin
