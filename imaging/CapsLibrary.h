#pragma once
// The process-wide run-time binding of the CAPS image library, which decodes IPF images.
// The first user loads the library, binds its entry points and calls CAPSInit; the last
// user calls CAPSExit and unloads it. A missing library leaves every slot empty.
#include <string>
#include <vector>

#include "imaging/CapsRecords.h"

namespace Tarvelin {

enum class CapsLoadResult {
    Ready,           // loaded and CAPSInit returned 0
    LibraryMissing,  // no library file could be loaded; the caller holds no reference
    InitFailed,      // loaded, but CAPSInit is missing or failed; the module stays loaded
};

class CapsLibrary {
public:
    // Environment variable naming a library file to load instead of the platform's names.
    static constexpr const char* LibraryOverrideVariable = "MORVANE_CAPS_LIBRARY";

    // Adds a user. Ready and InitFailed leave the caller holding a reference to release.
    static CapsLoadResult acquire();
    // Drops a user; the last one calls CAPSExit (when bound) and unloads the library.
    static void release();
    // The bound entry points; valid while the caller holds a reference.
    static const caps::CapsEntryPoints& entryPoints();
    // Names the loaded library does not export (all of them while nothing is loaded).
    static std::vector<std::string> missingEntryPoints();
    static int userCount();
    // The files tried, in order; each is found the way the platform's loader finds libraries.
    static std::vector<std::string> candidateFileNames();
};

}  // namespace Tarvelin
