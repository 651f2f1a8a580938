#pragma once
// "Save the files..." at the end of a read: where an image's files go, and the box that tells
// how their saving went. The saving itself is the console's --extract (report/FileExtraction.h).
#include <string>

#include "codec/SectorMap.h"
#include "gui/logic/MessageBoxText.h"

namespace Tarvelin {

// Whether the image holds an AmigaDOS volume, so its files may be saved (a lost root too: its
// files are found by their headers).
bool imageHoldsVolume(const std::wstring& imageName);

// The folder chosen when it is empty; else a new folder in it named after the image ("disk",
// "disk-2" ...), so nothing already there is touched.
std::wstring filesFolderIn(const std::wstring& chosen, const std::wstring& imageName);

// Saves the files of the image a read just wrote, with that read's sector map.
MessageBoxText saveFilesOfRead(const std::wstring& imageName, const SectorMap& map, const std::wstring& folder);

}  // namespace Tarvelin
