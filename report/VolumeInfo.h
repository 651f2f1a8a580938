#pragma once
// What a disk image holds as files, for --info, the report and MorvaneWin's completion picture:
// the volume, the bitmap's agreement with the files, the tree with sizes, and, with a sector map
// at hand, which files and directories the bad or missing sectors hit. A sector holding the bad-sector filler
// counts as missing whether a map says so or not.
#include <cstdint>
#include <string>
#include <vector>

#include "amigados/AmigaVolume.h"
#include "amigados/VolumeDamage.h"
#include "codec/SectorMap.h"
#include "report/JsonText.h"

namespace Tarvelin {

struct VolumeLook {
    AmigaVolume volume;
    bool haveMap = false;
    int sectorsPerTrack = DdSectorsPerTrack;
    std::vector<uint32_t> damagedBlocks;  // from the map and the filler
    std::vector<DamagedPart> damage;
    std::string whyFilesMayBeLost;  // "" when every file and directory the damage hit is named
    std::vector<uint8_t> image;  // the bytes looked at (lookAtImage only)

    // Files, directories or the volume's structures hit, or problems found in them.
    bool anythingWrong() const;
};

// map may be null. False with the reason when the image cannot be read.
bool lookAtImage(const std::wstring& imageName, const SectorMap* map, VolumeLook& look, std::string& why);
VolumeLook lookAtImageBytes(const std::vector<uint8_t>& image, const SectorMap* map);

std::string volumeInfoText(const VolumeLook& look);
// Only which parts the bad or missing sectors hit (or that none did).
std::string volumeDamageText(const VolumeLook& look);
// The paths of the files and directories hit.
std::vector<std::string> entriesHit(const VolumeLook& look);
// For short lists (a batch's line, MorvaneWin's pictures): the paths of the files and
// directories hit, then the volume's structures and blocks of unknown use hit, and last
// "(files may be lost)" when files may have been hit that are not named.
std::vector<std::string> partsHit(const VolumeLook& look);
// The "fileSystem" member of a report, without its name.
JsonObject volumeInfoJson(const VolumeLook& look);

// An entry's kind as the reports name it: "file", "directory", "soft link", "hard link", "unreadable".
const char* entryKindWord(EntryKind kind);

}  // namespace Tarvelin
