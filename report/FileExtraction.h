#pragma once
// Saving the files of a disk image into a folder, for both programs: every directory and file
// the volume holds, damaged ones with their sound blocks in place under their name plus
// ".damaged", lost ones in lost+found/, deleted ones (when asked) in deleted/, each with its
// AmigaDOS date as its modification time; and one manifest, manifest.json, with what a host
// file system cannot hold (protection bits, comments, links) and what was lost where.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "amigados/VolumeRescue.h"
#include "base/BadSectorFiller.h"
#include "codec/SectorMap.h"

namespace Tarvelin {

struct ExtractionRequest {
    std::wstring folder;
    std::string imageName;  // for the manifest, UTF-8
    bool undelete = false;
    MissingFill fill = MissingFill::Zeros;
};

// The names the tree keeps for itself at its top.
inline constexpr const char* ManifestName = "manifest.json";
inline constexpr const char* LostAndFoundName = "lost+found";
inline constexpr const char* DeletedName = "deleted";

struct ExtractionResult {
    bool volumeRead = false;  // false: nothing of the volume can be read (why), nothing written
    std::string why;
    bool damageMapGiven = false;
    bool ffs = false;
    int whole = 0, damaged = 0, recovered = 0, notWritten = 0, directories = 0, links = 0;
    uint32_t deletedLeft = 0;
    std::vector<std::string> lines;  // one per entry that is not whole: where it went and what it lost
    std::string failedName;          // a file that could not be written, and the system's reason
    std::string reason;

    // 0 every file written whole, 3 some damaged, recovered or not written, 1 nothing readable or
    // a file that could not be written.
    int exitStatus() const;
};

// Whether the folder can take an extraction (new, or empty), before any work starts.
bool canExtractInto(const std::wstring& folder, std::string& reason);

ExtractionResult extractFiles(std::span<const uint8_t> image, const std::vector<uint32_t>& damagedBlocks,
                              bool damageMapGiven, const ExtractionRequest& request);

// The image's file and its sector map (null without one), as --info looks at them.
ExtractionResult extractImageFiles(const std::wstring& imageName, const SectorMap* map, const ExtractionRequest& request);

// What the user is told: totals, the entries that are not whole, where the manifest is.
std::string extractionText(const ExtractionResult& result, const std::wstring& folder);

}  // namespace Tarvelin
