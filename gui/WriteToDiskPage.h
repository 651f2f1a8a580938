#pragma once
// The "Write to Disk" tab: the image file to write and the write options.
#include <functional>
#include <string>

#include <wx/panel.h>

#include "gui/logic/DialogSettings.h"

class wxCheckBox;
class wxTextCtrl;

namespace Tarvelin {

class UserMessages;

class CWriteToDiskPage : public wxPanel {
public:
    enum ControlId : int {
        FileNameEdit = 1016,
        BrowseButton = 1009,
        VerifyBox = 1018,
        PrecompBox = 1021,
        EraseBox = 1022,
        IndexBox = 1023,
        CleanBox = 1024,
        StartButton = 1017,
    };

    CWriteToDiskPage(wxWindow* parent, const DialogSettings& settings, UserMessages& messages,
                     std::function<void()> startFunction);

    std::wstring getFileName() const;
    bool isSCPFile() const;
    bool isIPFFile() const;
    bool verify() const;
    // Precompensation and index alignment as the user chose them, also while their boxes are
    // greyed (and shown off) for an SCP or IPF file.
    bool precomp() const;
    bool erase() const;
    bool useIndex() const;
    bool clean() const;

private:
    // Precompensation and index alignment are for ADF files only.
    void applyEnableRule();
    void onBrowse();
    void onStart();

    UserMessages& messages_;
    std::function<void()> startFunction_;
    wxTextCtrl* fileName_ = nullptr;
    wxCheckBox* verify_ = nullptr;
    wxCheckBox* precomp_ = nullptr;
    wxCheckBox* erase_ = nullptr;
    wxCheckBox* useIndex_ = nullptr;
    wxCheckBox* clean_ = nullptr;  // SCP only; not among the stored settings
    bool precompChoice_ = false, useIndexChoice_ = false;  // while their boxes are greyed
};

}  // namespace Tarvelin
