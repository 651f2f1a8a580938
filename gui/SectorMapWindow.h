#pragma once
// The sector map in a resizable window of its own, opened from the completion picture: the
// squares grow with the window, so a lone bad sector can be looked at closely. Close, Enter
// and Escape close it.
#include <string>

#include <wx/dialog.h>

#include "codec/SectorMap.h"

namespace Tarvelin {

class SectorMapPanel;

class SectorMapWindow : public wxDialog {
public:
    enum ControlId : int { MapView = 1042 };

    SectorMapWindow(wxWindow* parent, const SectorMap& map);

    SectorMapPanel& panel() { return *panel_; }

private:
    SectorMapPanel* panel_ = nullptr;
};

}  // namespace Tarvelin
