#pragma once
// The "Read from Disk" tab: output format, output file, how many cylinders to read and, for an
// ADF read, whether tracks that will not read are decoded from their flux.
#include <functional>
#include <string>

#include <wx/panel.h>

#include "gui/logic/DialogSettings.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace Tarvelin {

class UserMessages;

class CReadFromDiskPage : public wxPanel {
public:
    enum ControlId : int {
        FormatList = 1022,
        Cylinders80 = 1023,
        Cylinders82 = 1024,
        FileNameEdit = 1006,
        BrowseButton = 1007,
        ScpNote1 = 1028,
        ScpNote2 = 1029,
        ScpNote3 = 1030,
        StartButton = 1008,
        ManyDisksBox = 1050,
        FluxFallbackBox = 1031,
        FileNameLabel = 1051,
    };

    CReadFromDiskPage(wxWindow* parent, const DialogSettings& settings, UserMessages& messages,
                      std::function<void()> startFunction);

    int formatIndex() const;
    int cylinderCount() const;
    bool fluxFallback() const;  // checked and an ADF read
    // The file to read into; for many disks the folder, ending in its separator.
    std::wstring getFileName() const;
    // "Read many disks": the images go into the folder given, named after their volumes.
    bool manyDisks() const;
    // Puts the format's extension on the file name and shows the SCP notes for SCP only, the
    // flux fallback box for ADF only.
    void syncFormat();

private:
    void fitNotesToWidth();
    void syncManyDisks();
    void onBrowse();
    void onStart();

    UserMessages& messages_;
    std::function<void()> startFunction_;
    wxChoice* format_ = nullptr;
    wxRadioButton* cylinders80_ = nullptr;
    wxRadioButton* cylinders82_ = nullptr;
    wxStaticText* fileLabel_ = nullptr;
    wxTextCtrl* fileName_ = nullptr;
    wxString otherText_, folderText_;  // the file name while a folder is shown, and the other way round
    wxCheckBox* manyDisks_ = nullptr;
    wxStaticText* notes_[3] = {};
    wxCheckBox* fluxFallback_ = nullptr;
};

// The message of a Start button pressed without a file name.
inline constexpr const wchar_t* FileNameMissingText = L"You need to specify an filename first";

}  // namespace Tarvelin
