#pragma once
// The about box: the program's version and the addresses of the web site and the support chat.
#include <functional>
#include <string>

#include <wx/dialog.h>

class wxStaticText;

namespace Tarvelin {

class CAboutDlg : public wxDialog {
public:
    enum ControlId : int { Logo = 1031, VersionText = 1032, WebSiteLink = 1033, ChatLink = 1034 };

    CAboutDlg(wxWindow* parent, std::function<void(const std::wstring&)> openAddress);

    wxString versionText() const;

private:
    std::function<void(const std::wstring&)> openAddress_;
    wxStaticText* version_ = nullptr;
};

}  // namespace Tarvelin
