/*
 * Lays out the about box once, in the constructor, and passes a clicked address to the callback
 * its creator supplied instead of opening it itself.
 */
#include "gui/AboutDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "base/MorvaneBuildSettings.h"
#include "base/WideText.h"
#include "gui/Artwork.h"
#include "gui/ClickableControls.h"
#include "gui/DialogUnits.h"
#include "gui/logic/ProgramVersion.h"
#include "gui/logic/UpdateNotice.h"

namespace Tarvelin {
CAboutDlg::CAboutDlg(wxWindow* parent, std::function<void(const std::wstring&)> openAddress)
    : wxDialog(parent, 100, L"About Morvane"), openAddress_(std::move(openAddress)) {
    // Sizes are in dialog units, which follow the dialog's font, so the box grows with the text.
    SetClientSize(ConvertDialogToPixels(wxSize(367, 121)));
    const std::wstring webSite = fromUtf8(build::WebSite);
    const std::wstring chat = fromUtf8(build::SupportChat);

    auto* logo = new ClickablePicture(this, Logo);
    placeControl(logo, {7, 7, 73, 71});
    // The picture is drawn for the control's actual size, so the control has to be placed first.
    logo->setBitmap(makeLogoBitmap(logo->GetSize()));
    addStaticText(this, L"Morvane - Amiga Floppy Disk Reader and Writer", {88, 14, 216, 8});
    addStaticText(this, L"Copyright (C) " + fromUtf8(build::RightsHolder), {88, 26, 187, 8});
    auto* webLink = new ClickableText(this, WebSiteLink, L"Please visit " + webSite + L" for more information or");
    placeLabel(webLink, {88, 46, 241, 10});
    auto* chatLink = new ClickableText(this, ChatLink, L"join my discord server at " + chat);
    placeLabel(chatLink, {88, 58, 181, 8});
    addStaticText(this, L"", {7, 83, 353, 8});
    // Without automatic resizing, the SetLabel below changes the text but not the control's size.
    version_ = new wxStaticText(this, VersionText, L"Static", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    unsigned major = 0, minor = 0, buildNumber = 0;
    if (getProgramVersion(major, minor, buildNumber)) version_->SetLabel(aboutVersionText({major, minor, buildNumber}));
    placeLabel(version_, {7, 106, 19, 8});
    auto* ok = new wxButton(this, wxID_OK, L"OK");
    placeControl(ok, {310, 100, 50, 14});
    ok->SetDefault();
    ok->SetFocus();

    // The address is captured by value because the local string is gone by the time of a click. An
    // empty callback makes the click do nothing.
    webLink->Bind(wxEVT_BUTTON, [this, webSite](wxCommandEvent&) { if (openAddress_) openAddress_(webSite); });
    chatLink->Bind(wxEVT_BUTTON, [this, chat](wxCommandEvent&) { if (openAddress_) openAddress_(chat); });
    CentreOnParent();
}

wxString CAboutDlg::versionText() const { return version_->GetLabel(); }

}  // namespace Tarvelin
