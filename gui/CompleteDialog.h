#pragma once
// The borderless picture dialog at the successful end of a job: one of six pictures with an
// OK button over its lower edge, the completion sound, and a top strip to drag it by. After a
// read the sector map of the disk sits beside the picture, a click on it or its button under
// the picture shows it larger, and below that button the files and directories its bad or
// missing sectors hit, when there are any.
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "codec/SectorMap.h"
#include "gui/logic/AudioOutput.h"
#include "gui/logic/CompletionKind.h"

namespace Tarvelin {

class CCompleteDialog : public wxDialog {
public:
    enum ControlId : int {
        Picture = 1016,
        SectorMapView = 1040,
        DamagedFilesView = 1041,
        NoteView = 1042,
        LargerMapButton = 1043,
        SaveFilesButton = 1044
    };

    // sound: the completion sound as a WAVE image, or nullptr for none; neither it nor audio is
    // owned, and both must outlive the dialog. map, when given, is shown beside the picture;
    // damagedFiles (paths, a directory's ending in "/") under the picture, and note, lines the
    // job adds (where an aborted read's tracks are, the tracks that did not verify), below them.
    // saveFiles, when given, is what a "Save the files..." button below them does (given the
    // dialog).
    CCompleteDialog(wxWindow* parent, const std::vector<uint8_t>* sound, AudioOutput* audio, CompletionKind kind,
                    const SectorMap* map = nullptr, const std::vector<std::string>& damagedFiles = {},
                    const std::wstring& note = {}, std::function<void(wxWindow*)> saveFiles = {});

    // Starts the sound, without waiting for it, then runs the dialog modally.
    int ShowModal() override;

    CompletionKind kind() const { return kind_; }
    // The map in a resizable window of its own, modal over the picture.
    void showLargerMap();

private:
    const std::vector<uint8_t>* sound_;
    AudioOutput* audio_;
    CompletionKind kind_;
    std::optional<SectorMap> map_;
};

}  // namespace Tarvelin
