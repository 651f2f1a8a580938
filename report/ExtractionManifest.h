#pragma once
// The manifest of an extraction (manifest.json beside the files): the volume, then one object
// per entry in the volume's order:
//
//   path        where it was written, relative to the folder, "/" between names (null: not written)
//   amigaPath   where it is on the volume; name: its AmigaDOS name as the disk has it
//   kind        file, directory, soft link, hard link (linkTarget: what it leads to)
//   found       directory, lost+found or deleted; lost and deleted ones give their header's
//               parent block, and the parent's path when that directory is known
//   size, date, protection ("----rwed") with protectionBits, comment
//   state       whole, damaged, recovered or not written; lost: the byte ranges filled [from, to)
//   notes       what was wrong, as the user is told
#include <string>
#include <vector>

#include "amigados/VolumeRescue.h"
#include "report/JsonText.h"

namespace Tarvelin {

// hostPaths: one per entry, empty for an entry that was not written.
JsonObject extractionManifest(const RescuedVolume& volume, const std::vector<std::string>& hostPaths,
                              const std::string& imageName);

// "whole", "damaged", "recovered" or "not written".
std::string stateWord(const RescuedEntry& entry);

}  // namespace Tarvelin
