/*
 * Builds the write tab and answers questions about its current state. Each text change in the file
 * name box, typed or set by the browse dialog, runs applyEnableRule(), which greys or revives the
 * options that depend on the image type. The query methods read the controls at the moment of the
 * call, falling back on a remembered choice for two of the greyed boxes. Start checks only that a
 * name was entered, then hands over to the function given at construction.
 */
#include "gui/WriteToDiskPage.h"

#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/DialogUnits.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/UserMessages.h"
#include "gui/logic/ImageFileNames.h"

namespace Tarvelin {
namespace {

wxCheckBox* checkBox(wxWindow* parent, int id, const wchar_t* text, int y, bool checked) {
    auto* box = new wxCheckBox(parent, id, text);
    // The width ends the box at 77 + 242 = 319 dialog units, flush with the browse button (302 +
    // 17) and the Start button (250 + 69).
    placeLabel(box, {77, y, 242, 10});
    box->SetValue(checked);
    return box;
}

}  // namespace

// The page keeps a reference to messages, so that object must outlive it. The child controls are
// created with new and belong to the panel, which deletes them.
CWriteToDiskPage::CWriteToDiskPage(wxWindow* parent, const DialogSettings& settings, UserMessages& messages,
                                   std::function<void()> startFunction)
    : wxPanel(parent, 147), messages_(messages), startFunction_(std::move(startFunction)) {
    SetClientSize(ConvertDialogToPixels(wxSize(326, 101)));
    auto* label = new wxStaticText(this, wxID_STATIC, L"ADF/SCP/IPF File:", wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    placeControl(label, {7, 9, 65, 11});
    fileName_ = new wxTextCtrl(this, FileNameEdit, wxEmptyString);
    placeControl(fileName_, {77, 7, 221, 14});
    auto* browse = new wxButton(this, BrowseButton, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    placeControl(browse, {302, 7, 17, 14});
    verify_ = checkBox(this, VerifyBox, L"Verify Write", 26, settings.verify);
    precomp_ = checkBox(this, PrecompBox, L"Use Write Precompensation (ADF, DD Only)", 39, settings.precomp);
    erase_ = checkBox(this, EraseBox, L"Perform several track erases before write (helps with some old disks)", 52, settings.erase);
    useIndex_ = checkBox(this, IndexBox, L"Align tracks to index (rather than random like the Amiga) - slower", 65, settings.useIndex);
    clean_ = new wxCheckBox(this, CleanBox, L"Re-encode fully decoded tracks (SCP only)");
    // Narrower than the other boxes: it ends at 77 + 168 = 245, because the Start button begins at
    // 250 and shares some of its rows.
    placeLabel(clean_, {77, 78, 168, 10});
    clean_->SetToolTip(L"Tracks whose sectors all decode are written as freshly encoded sectors instead of "
                       L"their flux: for a capture of a worn disk. Other tracks are written as their flux.");
    auto* start = new wxButton(this, StartButton, L"Start...");
    placeControl(start, {250, 82, 69, 14});
    // Runs once all the boxes exist and hold the stored settings, since the rule dereferences them
    // and may save their values as the user's choices.
    applyEnableRule();

    fileName_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { applyEnableRule(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onBrowse(); });
    start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onStart(); });
}

std::wstring CWriteToDiskPage::getFileName() const { return fileName_->GetValue().ToStdWstring(); }
bool CWriteToDiskPage::isSCPFile() const { return isSCPFileName(getFileName()); }
bool CWriteToDiskPage::isIPFFile() const { return isIPFFileName(getFileName()); }
bool CWriteToDiskPage::verify() const { return verify_->GetValue(); }
bool CWriteToDiskPage::precomp() const { return precomp_->IsEnabled() ? precomp_->GetValue() : precompChoice_; }
bool CWriteToDiskPage::erase() const { return erase_->GetValue(); }
bool CWriteToDiskPage::useIndex() const { return useIndex_->IsEnabled() ? useIndex_->GetValue() : useIndexChoice_; }
// Unlike the two above, a greyed box counts as off here, even if it still shows a tick.
bool CWriteToDiskPage::clean() const { return clean_->IsEnabled() && clean_->GetValue(); }

// A box greyed because the option does not apply shows it off, and keeps the user's choice to
// give back when the option applies again.
void CWriteToDiskPage::applyEnableRule() {
    const bool adf = adfOptionsEnabled(getFileName());
    // The second half of each pair points at the member, so the loop updates the page's own stored
    // choice.
    for (auto [box, choice] : {std::pair{precomp_, &precompChoice_}, std::pair{useIndex_, &useIndexChoice_}}) {
        // Act only on a change of state. Otherwise a second edit of an SCP name would save the
        // already cleared box and lose the user's choice.
        if (box->IsEnabled() == adf) continue;
        if (adf) {
            box->Enable();
            box->SetValue(*choice);
        } else {
            *choice = box->GetValue();
            box->SetValue(false);
            box->Disable();
        }
    }
    // Enabling or greying leaves the tick alone, so it comes back by itself; clean() masks it
    // meanwhile.
    clean_->Enable(isSCPFile());
}

void CWriteToDiskPage::onBrowse() {
    const wxFileName current(fileName_->GetValue());
    wxFileDialog dialog(this, L"Select a Disk Image File to Write To Disk", current.GetPath(), current.GetFullName(),
                        L"Supported Files (*.adf, *.adz, *.scp, *.ipf)|*.adf;*.adz;*.scp;*.ipf|"
                        L"Amiga Disk Files (*.adf)|*.adf|"
                        L"Compressed Amiga Disk Files (*.adz)|*.adz|"
                        L"Supercard Pro Files (*.scp)|*.scp|"
                        L"Amiga Disk Files (*.ipf)|*.ipf|"
                        L"All Files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_NO_FOLLOW);
    if (dialog.ShowModal() != wxID_OK) return;
    // SetValue sends wxEVT_TEXT, so the enable rule follows the picked file without a call here.
    fileName_->SetValue(dialog.GetPath());
}

void CWriteToDiskPage::onStart() {
    if (getFileName().empty()) {
        messages_.show(this, FileNameMissingText, L"Error", MessageIcon::Warning);
        return;
    }
    // Calling an empty std::function would throw, so a page made without one does nothing.
    if (startFunction_) startFunction_();
}

}  // namespace Tarvelin
