#pragma once
// "Read many disks": one disk after another into the folder of the file name given, each image
// named after its volume (a counter when the name repeats or the disk is not AmigaDOS), its
// map shown as it is read; after each disk the user is told what the damage hit and asked for
// the next one, and at the end one box lists every disk.
#include <atomic>
#include <string>
#include <vector>

#include "gui/logic/AbortRequest.h"
#include "gui/logic/DiskJobs.h"
#include "gui/logic/MessageBoxText.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

struct ReadDiskLine {
    std::wstring file;             // the image as named, without its folder
    std::string volume;            // empty for a disk that is not AmigaDOS, or whose root does not read
    bool dos = false;
    ReadDiskResult result = ReadDiskResult::Success;
    std::vector<std::string> hit;  // files and directories the damage hit
    ReadCoverage coverage;         // how many tracks the image holds
};

void runManyDisksJob(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                     std::atomic<bool>& upgradeNoteShown, AbortRequest& abort);

// The box after each disk (OK reads the next, Cancel ends) and the one at the end, which names
// the folder the images went to (folder as the job uses it, with its last separator).
MessageBoxText nextDiskQuestion(int number, const ReadDiskLine& disk);
MessageBoxText manyDisksSummary(const std::vector<ReadDiskLine>& disks, const std::wstring& folder);

}  // namespace Tarvelin
