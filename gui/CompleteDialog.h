#pragma once
// The borderless picture dialog at the successful end of a job: one of six pictures with an
// OK button over its lower edge, the completion sound, and a top strip to drag it by. After an
// ADF read the sector map of the disk sits below the picture, and below that the files and
// directories its bad or missing sectors hit, when there are any.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "gui/logic/AudioOutput.h"
#include "gui/logic/CompletionKind.h"
#include "imaging/SectorMap.h"

namespace Tarvelin {

class CCompleteDialog : public wxDialog {
public:
    enum ControlId : int { Picture = 1016, SectorMapView = 1040, DamagedFilesView = 1041, SaveFilesButton = 1042 };

    // sound: the completion sound as a WAVE image, or nullptr for none; neither it nor audio is
    // owned, and both must outlive the dialog. map, when given, is shown below the picture;
    // damagedFiles (paths, a directory's ending in "/") below both. saveFiles, when given, is
    // what a "Save the files..." button below them does (given the dialog).
    CCompleteDialog(wxWindow* parent, const std::vector<uint8_t>* sound, AudioOutput* audio, CompletionKind kind,
                    const SectorMap* map = nullptr, const std::vector<std::string>& damagedFiles = {},
                    std::function<void(wxWindow*)> saveFiles = {});

    // Starts the sound, without waiting for it, then runs the dialog modally.
    int ShowModal() override;

    CompletionKind kind() const { return kind_; }

private:
    const std::vector<uint8_t>* sound_;
    AudioOutput* audio_;
    CompletionKind kind_;
};

}  // namespace Tarvelin
