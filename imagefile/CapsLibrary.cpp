/*
 * Keeps one process-wide binding of the CAPS library behind a user count, and runs CAPSInit and
 * CAPSExit as that count leaves zero and returns to it. Users call acquire, read the entry points
 * through slots, then call release. Loading and unloading happen under the binding's lock; slots
 * returns its reference without it, so the caller's own hold on the library is what keeps the
 * entry points bound.
 */
#include "imagefile/CapsLibrary.h"

#include <cstdlib>
#include <mutex>

namespace Tarvelin {
namespace {

// The shared loader counts the users; this lock also covers CAPSInit after the first load and
// CAPSExit before the last release, so no user calls in between.
struct Binding {
    std::mutex lock;
    CapsSlots slots;
    bool initialised = false;
};

Binding& binding() {
    static Binding instance;
    return instance;
}

}  // namespace

std::vector<std::string> CapsLibrary::fileNames() {
#if defined(_WIN64)
    return {"CAPSImg_x64.dll", "CAPSImg.dll"};
#elif defined(_WIN32)
    return {"CAPSImg.dll"};
#elif defined(__APPLE__)
    return {"CAPSImage.framework/CAPSImage", "libcapsimage.dylib"};
#else
    return {"libcapsimage.so.5", "libcapsimage.so.5.1", "libcapsimage.so.4", "libcapsimage.so"};
#endif
}

std::string CapsLibrary::placesLookedIn() {
    // A variable set to nothing counts as not set.
    if (const char* named = std::getenv(LibraryOverrideVariable); named && *named)
        return std::string("the file ") + LibraryOverrideVariable + " names: " + named;
    const std::vector<std::string> names = fileNames();
    std::string text;
    // Three names read "a, b and c"; a single one stands alone.
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text + ", where the system finds libraries (or the file " + LibraryOverrideVariable + " names)";
}

CapsSlots::CapsSlots() : RuntimeLibrary(CapsLibrary::LibraryOverrideVariable, CapsLibrary::fileNames()) {}

CapsLoadResult CapsLibrary::acquire() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    b.slots.acquire();
    if (!b.slots.isLoaded()) {
        // Nothing to hold on to: the next job tries to load it again.
        b.slots.release();
        return CapsLoadResult::LibraryMissing;
    }
    // Only the first user runs CAPSInit. Later ones get its stored result, so a failure lasts
    // until the count is back at zero.
    if (b.slots.userCount() == 1) b.initialised = b.slots.CAPSInit && b.slots.CAPSInit() == caps::Ok;
    return b.initialised ? CapsLoadResult::Ready : CapsLoadResult::InitFailed;
}

void CapsLibrary::release() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (b.slots.userCount() == 0) return;
    // CAPSExit is code inside the module, so it has to run before the release that unloads it.
    if (b.slots.userCount() == 1) {
        if (b.slots.CAPSExit) b.slots.CAPSExit();
        b.initialised = false;
    }
    b.slots.release();
}

const CapsSlots& CapsLibrary::slots() { return binding().slots; }

std::vector<std::string> CapsLibrary::missingEntryPoints() { return binding().slots.missingEntryPoints(); }

int CapsLibrary::userCount() { return binding().slots.userCount(); }

}  // namespace Tarvelin
