/*
 * Reference counting decides when the library is loaded and when it goes. The first acquire()
 * loads it and fills the registered slots, and the last release() undoes both. Every method takes
 * lock_, so count, module and slots change together for anyone who asks through them.
 */
#include "base/RuntimeLibrary.h"

#include <cstdlib>

namespace Tarvelin {

RuntimeLibrary::RuntimeLibrary(const char* overrideVariable, std::vector<std::string> fileNames)
    : overrideVariable_(overrideVariable), fileNames_(std::move(fileNames)) {}

void RuntimeLibrary::acquire() {
    std::lock_guard guard(lock_);
    // The count rises even if loading then fails, so each acquire() needs its own release().
    if (users_++ != 0) return;
    std::vector<std::string> candidates = fileNames_;
    // Read at every first use, so a test can point the next loading elsewhere.
    if (const char* replacement = overrideVariable_ ? std::getenv(overrideVariable_) : nullptr;
        replacement && *replacement)
        candidates = {replacement};
    for (const std::string& name : candidates) {
        module_ = platform::loadLibrary(name);
        if (module_) break;
    }
    if (!module_) return;
    for (const Slot& slot : slots_) slot.address->store(platform::findSymbol(module_, slot.name), std::memory_order_release);
}

void RuntimeLibrary::release() {
    std::lock_guard guard(lock_);
    // The zero test keeps a surplus release() from driving the count negative.
    if (users_ == 0 || --users_ != 0) return;
    // Slots are emptied before the unload so that none still points into unmapped code.
    for (const Slot& slot : slots_) slot.address->store(nullptr, std::memory_order_release);
    platform::unloadLibrary(module_);
    module_ = nullptr;
}

int RuntimeLibrary::userCount() const {
    std::lock_guard guard(lock_);
    return users_;
}

bool RuntimeLibrary::isLoaded() const {
    std::lock_guard guard(lock_);
    return module_ != nullptr;
}

std::vector<std::string> RuntimeLibrary::missingEntryPoints() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> missing;
    for (const Slot& slot : slots_)
        if (!slot.address->load(std::memory_order_acquire)) missing.push_back(slot.name);
    return missing;
}

}  // namespace Tarvelin
