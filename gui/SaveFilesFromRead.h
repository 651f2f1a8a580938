#pragma once
// "Save the files..." on the picture at the end of an ADF read: asks for a folder, saves the
// image's files there (gui/logic/FileSaving.h) and tells how it went.
#include <string>

#include "codec/SectorMap.h"
#include "gui/UserMessages.h"

class wxWindow;

namespace Tarvelin {

void saveFilesFromRead(wxWindow* parent, UserMessages& messages, const std::wstring& imageName, const SectorMap& map);

}  // namespace Tarvelin
