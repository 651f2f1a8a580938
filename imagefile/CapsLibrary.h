#pragma once
// The process-wide run-time binding of the CAPS image library, which decodes IPF images.
// The first user loads the library, binds its entry points and calls CAPSInit; the last
// user calls CAPSExit and unloads it. A missing library leaves every slot empty.
#include <string>
#include <vector>

#include "base/RuntimeLibrary.h"
#include "imagefile/CapsRecords.h"

namespace Tarvelin {

// The library's entry points in binding order, one typed slot each. Three of them are bound
// and never called: CAPSUnlockAllTracks, CAPSGetPlatformName and CAPSLockImageMemory.
struct CapsSlots : RuntimeLibrary {
    CapsSlots();

    EntryPoint<caps::CAPSInit_t> CAPSInit{*this, "CAPSInit"};
    EntryPoint<caps::CAPSExit_t> CAPSExit{*this, "CAPSExit"};
    EntryPoint<caps::CAPSAddImage_t> CAPSAddImage{*this, "CAPSAddImage"};
    EntryPoint<caps::CAPSRemImage_t> CAPSRemImage{*this, "CAPSRemImage"};
    EntryPoint<caps::CAPSLockImage_t> CAPSLockImage{*this, "CAPSLockImage"};
    EntryPoint<caps::CAPSUnlockImage_t> CAPSUnlockImage{*this, "CAPSUnlockImage"};
    EntryPoint<caps::CAPSLoadImage_t> CAPSLoadImage{*this, "CAPSLoadImage"};
    EntryPoint<caps::CAPSGetImageInfo_t> CAPSGetImageInfo{*this, "CAPSGetImageInfo"};
    EntryPoint<caps::CAPSLockTrack_t> CAPSLockTrack{*this, "CAPSLockTrack"};
    EntryPoint<caps::CAPSUnlockTrack_t> CAPSUnlockTrack{*this, "CAPSUnlockTrack"};
    EntryPoint<caps::CAPSUnlockAllTracks_t> CAPSUnlockAllTracks{*this, "CAPSUnlockAllTracks"};
    EntryPoint<caps::CAPSGetPlatformName_t> CAPSGetPlatformName{*this, "CAPSGetPlatformName"};
    EntryPoint<caps::CAPSLockImageMemory_t> CAPSLockImageMemory{*this, "CAPSLockImageMemory"};
    EntryPoint<caps::CAPSGetInfo_t> CAPSGetInfo{*this, "CAPSGetInfo"};
};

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
    static const CapsSlots& slots();
    // Names the loaded library does not export (all of them while nothing is loaded).
    static std::vector<std::string> missingEntryPoints();
    static int userCount();
    // The platform's file names, tried in order where the override is not set; each is found
    // the way the platform's loader finds libraries.
    static std::vector<std::string> fileNames();
    // Where the library is looked for, as a user is told it when it cannot be loaded: the file
    // named by the override, or the platform's names.
    static std::string placesLookedIn();

    class Reference;
};

// One user of the library for as long as it lives; holds nothing when the library is missing.
class CapsLibrary::Reference {
public:
    Reference() : load_(acquire()) {}
    ~Reference() {
        if (load_ != CapsLoadResult::LibraryMissing) release();
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    CapsLoadResult load() const { return load_; }

private:
    const CapsLoadResult load_;
};

}  // namespace Tarvelin
