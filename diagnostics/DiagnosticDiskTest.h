#pragma once
// The diagnostic's disk test: cylinder 40 of the test disk read on both sides, then cylinder 41
// of a write-enabled disk erased, written and read back in four passes, and the verdict.
#include <string_view>

#include "diagnostics/DiagnosticDialogue.h"

namespace Tarvelin {

struct DiskTestSettings {
    bool hd = false;                 // the density found for the disk
    bool checkWriteProtect = false;  // the firmware reports write protection (1.8 and newer)
    std::string_view testText;       // 23 characters written and looked for
    std::string_view supportChat;    // the invitation address in the closing lines
};

// Starts with the motor on and the head at cylinder 40; true only when reading and writing
// both worked. Switches the motor off where the sequence ends successfully or with the list
// of reasons; elsewhere the caller's closePort does.
bool runDiskTest(DiagnosticDialogue& dialogue, const DiskTestSettings& settings);

}  // namespace Tarvelin
