/*
 * Keeps one process-wide record of the loaded CAPS library, its function pointers and a user
 * count. The acquire call that finds the count at zero fills the record, and the release that
 * brings it back to zero empties it. Changes happen under the record's lock, but entryPoints hands
 * out a reference without taking it, so a caller must hold a reference of its own while using the
 * slots.
 */
#include "imaging/CapsLibrary.h"

#include <cstdlib>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "base/DynamicLibrary.h"

namespace Tarvelin {
namespace {

// Count, module and slots change only under the lock.
struct Binding {
    std::mutex lock;
    int users = 0;
    platform::LibraryHandle module = nullptr;
    bool initialised = false;
    caps::CapsEntryPoints slots;
};

Binding& binding() {
    static Binding instance;
    return instance;
}

void bindAll(platform::LibraryHandle module, caps::CapsEntryPoints& slots) {
    std::apply(
        [&](const auto&... entry) {
            ((slots.*entry.slot =
                  reinterpret_cast<std::remove_reference_t<decltype(slots.*entry.slot)>>(platform::findSymbol(module, entry.name))),
             ...);
        },
        caps::CapsEntryTable);
}

}  // namespace

std::vector<std::string> CapsLibrary::candidateFileNames() {
    // The override replaces the whole list, so nothing else is tried when that file fails to load;
    // an empty variable counts as unset.
    if (const char* overrideName = std::getenv(LibraryOverrideVariable); overrideName && *overrideName)
        return {overrideName};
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

CapsLoadResult CapsLibrary::acquire() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (b.users == 0) {
        for (const std::string& name : candidateFileNames())
            if ((b.module = platform::loadLibrary(name))) break;
        // The count is still 0 here, so the next acquire searches again.
        if (!b.module) return CapsLoadResult::LibraryMissing;
        bindAll(b.module, b.slots);
        b.initialised = b.slots.CAPSInit && b.slots.CAPSInit() == caps::Ok;
    }
    // A failed CAPSInit still counts a user, and later users get InitFailed without another try
    // until the last one releases.
    ++b.users;
    return b.initialised ? CapsLoadResult::Ready : CapsLoadResult::InitFailed;
}

void CapsLibrary::release() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    // The zero test comes first so that a surplus release cannot take the count below zero.
    if (b.users == 0 || --b.users != 0) return;
    if (b.slots.CAPSExit) b.slots.CAPSExit();
    // The slots are emptied before the unload, so none is left pointing into an unloaded module.
    b.slots = caps::CapsEntryPoints{};
    b.initialised = false;
    platform::unloadLibrary(b.module);
    b.module = nullptr;
}

const caps::CapsEntryPoints& CapsLibrary::entryPoints() { return binding().slots; }

std::vector<std::string> CapsLibrary::missingEntryPoints() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    std::vector<std::string> missing;
    std::apply([&](const auto&... entry) { ((b.slots.*entry.slot ? void() : missing.push_back(entry.name)), ...); },
               caps::CapsEntryTable);
    return missing;
}

int CapsLibrary::userCount() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    return b.users;
}

}  // namespace Tarvelin
