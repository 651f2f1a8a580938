#include "gui/ReadFromDiskPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/DialogUnits.h"
#include "gui/ReadFileNameCheck.h"
#include "gui/UserMessages.h"
#include "gui/logic/ImageFileNames.h"

namespace Tarvelin {
CReadFromDiskPage::CReadFromDiskPage(wxWindow* parent, const DialogSettings& settings, UserMessages& messages,
                                     std::function<void()> startFunction)
    : wxPanel(parent, 146), messages_(messages), startFunction_(std::move(startFunction)) {
    SetClientSize(ConvertDialogToPixels(wxSize(326, 100)));
    addStaticText(this, L"Save to:", {15, 9, 28, 8}, wxALIGN_RIGHT);
    format_ = new wxChoice(this, FormatList);
    placeDropDown(format_, {51, 7, 126, 50});
    addStaticText(this, L"Tracks to Capture:", {186, 10, 61, 8});
    cylinders80_ = new wxRadioButton(this, Cylinders80, L"0-79", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    placeLabel(cylinders80_, {252, 9, 28, 10});
    cylinders82_ = new wxRadioButton(this, Cylinders82, L"0-81");
    placeLabel(cylinders82_, {284, 9, 32, 10});
    fileLabel_ = addStaticText(this, L"File name:", {7, 28, 37, 8}, wxALIGN_RIGHT);
    fileLabel_->SetId(FileNameLabel);
    fileName_ = new wxTextCtrl(this, FileNameEdit, wxEmptyString);
    placeControl(fileName_, {51, 25, 247, 14});
    auto* browse = new wxButton(this, BrowseButton, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    placeControl(browse, {301, 24, 18, 15});
    notes_[0] = addStaticText(this, L"SD SCP files will have limited resolution (not preservation quality) but enough for most games.", {7, 44, 312, 12});
    notes_[1] = addStaticText(this, L"HD SCP files will be MFM levels with no timing data at all and will not preserve copy protections.", {7, 56, 312, 11});
    notes_[2] = addStaticText(this, L"Note: This is NOT a limitation of the SCP format, just a limitation of the hardware", {7, 67, 312, 11});
    fitNotesToWidth();
    notes_[0]->SetId(ScpNote1);
    notes_[1]->SetId(ScpNote2);
    notes_[2]->SetId(ScpNote3);
    // Made in the order they are seen, which Tab follows: the flux box under the file name,
    // then the many-disks box at the foot, left of Start.
    // Not kept between runs: a flux capture of a track is slow, and asked for per disk.
    fluxFallback_ = new wxCheckBox(this, FluxFallbackBox, L"Decode the flux of tracks that will not read");
    placeLabel(fluxFallback_, {51, 46, 268, 10});
    manyDisks_ = new wxCheckBox(this, ManyDisksBox, L"Read many disks, each named after its volume");
    placeLabel(manyDisks_, {7, 84, 200, 10});
    auto* start = new wxButton(this, StartButton, L"Start...");
    placeControl(start, {250, 82, 69, 14});

    format_->Append(L"ADF");
    format_->Append(L"SCP");
    format_->Append(L"ADZ (gzip-compressed ADF)");
    format_->SetSelection(settings.fileFormat >= 0 && settings.fileFormat < ReadFormatCount ? settings.fileFormat
                                                                                          : wxNOT_FOUND);
    (settings.cylinders == 82 ? cylinders82_ : cylinders80_)->SetValue(true);
    syncFormat();

    format_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { syncFormat(); });
    manyDisks_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { syncManyDisks(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onBrowse(); });
    start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onStart(); });
}

// The notes were written for a narrower font than GTK's: when one does not fit its line, all
// three take the largest smaller font in which each does, so none wraps into the next.
void CReadFromDiskPage::fitNotesToWidth() {
    wxFont font = GetFont();
    auto fits = [this, &font] {
        for (const wxStaticText* note : notes_) {
            int width = 0, height = 0;
            GetTextExtent(note->GetLabel(), &width, &height, nullptr, nullptr, &font);
            if (width > note->GetSize().x) return false;
        }
        return true;
    };
    bool smaller = false;
    // The size falls in half points: from 8 it tries 7.5, 7 and 6.5, and stops there even if a
    // note is still too wide. That floor keeps the text readable and guarantees that the loop
    // ends.
    while (!fits() && font.GetFractionalPointSize() > 6.5) {
        font.SetFractionalPointSize(font.GetFractionalPointSize() - 0.5);
        smaller = true;
    }
    if (smaller)
        for (wxStaticText* note : notes_) note->SetFont(font);
}

int CReadFromDiskPage::formatIndex() const { return format_->GetSelection(); }

bool CReadFromDiskPage::manyDisks() const { return manyDisks_->GetValue(); }

// Only the 82 button is asked, so any other state counts as 80 cylinders.
int CReadFromDiskPage::cylinderCount() const { return cylinders82_->GetValue() ? 82 : 80; }

bool CReadFromDiskPage::fluxFallback() const { return fluxFallback_->GetValue() && formatIndex() != 1; }

std::wstring CReadFromDiskPage::getFileName() const {
    std::wstring name = fileName_->GetValue().ToStdWstring();
    // The job puts the images in the folder of the name it is given.
    if (manyDisks() && !name.empty() && name.back() != wxFILE_SEP_PATH && name.back() != L'/')
        name += wxFILE_SEP_PATH;
    return name;
}

// The field holds a file name or, for many disks, a folder; each is kept while the other is
// shown. A folder is first the file name's own.
void CReadFromDiskPage::syncManyDisks() {
    const wxString shown = fileName_->GetValue();
    if (manyDisks()) {
        otherText_ = shown;
        fileName_->ChangeValue(folderText_.empty() && !shown.empty() ? wxFileName(shown).GetPath() : folderText_);
        fileLabel_->SetLabel(L"Folder:");
    } else {
        folderText_ = shown;
        fileName_->ChangeValue(otherText_);
        fileLabel_->SetLabel(L"File name:");
        syncFormat();
    }
}

void CReadFromDiskPage::syncFormat() {
    const std::wstring name = fileName_->GetValue().ToStdWstring();
    // A folder keeps its name whatever the format: only a file name takes the extension.
    const std::wstring renamed = manyDisks() ? name : nameForReadFormat(name, formatIndex());
    if (renamed != name) fileName_->ChangeValue(renamed);
    const bool notes = showsScpNotes(formatIndex());
    for (wxStaticText* note : notes_) note->Show(notes);
    fluxFallback_->Show(!notes);
}

namespace {

struct SaveDialogTexts {
    const wchar_t* title;
    const wchar_t* types;
};

SaveDialogTexts saveDialogTexts(int formatIndex) {
    switch (formatIndex) {
        case ReadFormatScp: return {L"Save Disk to SCP File", L"Supercard Pro Files (*.scp)|*.scp|All Files (*.*)|*.*"};
        case ReadFormatAdz:
            return {L"Save Disk to ADZ File", L"Compressed Amiga Disk Files (*.adz)|*.adz|All Files (*.*)|*.*"};
        default: return {L"Save Disk to ADF File", L"Amiga Disk Files (*.adf)|*.adf|All Files (*.*)|*.*"};
    }
}

}  // namespace

void CReadFromDiskPage::onBrowse() {
    if (manyDisks()) {
        wxDirDialog dialog(this, L"Choose the Folder for the Disk Images", fileName_->GetValue(), wxDD_DEFAULT_STYLE);
        if (dialog.ShowModal() == wxID_OK) fileName_->SetValue(dialog.GetPath());
        return;
    }
    const SaveDialogTexts texts = saveDialogTexts(formatIndex());
    const wxFileName current(fileName_->GetValue());
    wxFileDialog dialog(this, texts.title, current.GetPath(), current.GetFullName(), texts.types,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_NO_FOLLOW);
    if (dialog.ShowModal() != wxID_OK) return;
    wxFileName chosen(dialog.GetPath());
    // The default extension, for a name typed without one.
    if (!chosen.HasExt()) chosen.SetExt(readFormatExtension(formatIndex()) + 1);
    fileName_->SetValue(chosen.GetFullPath());
}

void CReadFromDiskPage::onStart() {
    if (getFileName().empty()) {
        messages_.show(this, FileNameMissingText, L"Error", MessageIcon::Warning);
        return;
    }
    if (!settleReadFileName(*this, messages_)) return;
    if (startFunction_) startFunction_();
}

}  // namespace Tarvelin
