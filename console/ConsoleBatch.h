#pragma once
// Reading one disk after another into a folder: each image named after its volume, the map
// and the damaged files per disk, one summary line each, and a table of the batch at the end.
// The next disk is awaited by the disk-change signal where the board has it, else by a key.
#include <string>
#include <vector>

#include "codec/SectorMap.h"
#include "console/CommandLine.h"
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Morvane PORT --batch FOLDER [--scp [--adf]] [--summary FILE]
ExitCode batchRip(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io);

struct BatchDisk {
    int number = 0;
    std::wstring adfFile, scpFile;  // as written, or empty
    std::string volume;             // empty for a disk that is not DOS, or whose root does not read
    bool dos = false;               // an AmigaDOS disk, its volume read or not
    std::string density;
    std::string result;             // "success", "partial success", "aborted", ...
    ExitCode code = ExitCode::Success;
    SectorTotals totals;
    std::vector<std::string> hit;   // files, directories and structures the damage hit (partsHit)
};

std::string batchCsv(const std::vector<BatchDisk>& disks);
std::string batchJson(const std::vector<BatchDisk>& disks);

}  // namespace Tarvelin
