#include "serial/FtdiLibrary.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/DynamicLibrary.h"

namespace Tarvelin {
namespace {

// The single binding the design allows: count, module and slots change only under the lock.
struct Binding {
    std::mutex lock;
    int users = 0;
    platform::LibraryHandle module = nullptr;
    FtdiSlots slots;
};

Binding& binding() {
    static Binding instance;
    return instance;
}

std::vector<std::string> candidateFileNames() {
    if (const char* overrideName = std::getenv(FtdiLibrary::LibraryOverrideVariable); overrideName && *overrideName)
        return {overrideName};
#if defined(_WIN32)
    return {"FTD2XX.DLL"};
#elif defined(__APPLE__)
    return {"libftd2xx.dylib"};
#else
    return {"libftd2xx.so", "libftd2xx.so.1"};
#endif
}

template <typename Slot>
void bind(platform::LibraryHandle module, Slot& slot, const char* name) {
    slot = reinterpret_cast<Slot>(platform::findSymbol(module, name));
}

void bindAll(platform::LibraryHandle module, FtdiSlots& s) {
    bind(module, s.FT_Open, "FT_Open");
    bind(module, s.FT_Close, "FT_Close");
    bind(module, s.FT_Read, "FT_Read");
    bind(module, s.FT_Write, "FT_Write");
    bind(module, s.FT_SetBaudRate, "FT_SetBaudRate");
    bind(module, s.FT_SetDataCharacteristics, "FT_SetDataCharacteristics");
    bind(module, s.FT_SetFlowControl, "FT_SetFlowControl");
    bind(module, s.FT_SetDtr, "FT_SetDtr");
    bind(module, s.FT_ClrDtr, "FT_ClrDtr");
    bind(module, s.FT_SetRts, "FT_SetRts");
    bind(module, s.FT_ClrRts, "FT_ClrRts");
    bind(module, s.FT_GetModemStatus, "FT_GetModemStatus");
    bind(module, s.FT_Purge, "FT_Purge");
    bind(module, s.FT_SetTimeouts, "FT_SetTimeouts");
    bind(module, s.FT_GetQueueStatus, "FT_GetQueueStatus");
    bind(module, s.FT_CreateDeviceInfoList, "FT_CreateDeviceInfoList");
    bind(module, s.FT_GetDeviceInfoList, "FT_GetDeviceInfoList");
    bind(module, s.FT_SetUSBParameters, "FT_SetUSBParameters");
    bind(module, s.FT_SetLatencyTimer, "FT_SetLatencyTimer");
}

}  // namespace

void FtdiLibrary::acquire() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (b.users++ != 0) return;
    for (const std::string& name : candidateFileNames()) {
        b.module = platform::loadLibrary(name);
        if (b.module) break;
    }
    if (b.module) bindAll(b.module, b.slots);
}

void FtdiLibrary::release(d2xx::Handle& handle) {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (b.slots.FT_Close) {
        if (handle) b.slots.FT_Close(handle);
        handle = nullptr;
    }
    if (b.users == 0) return;
    if (--b.users != 0) return;
    b.slots = FtdiSlots{};
    platform::unloadLibrary(b.module);
    b.module = nullptr;
}

const FtdiSlots& FtdiLibrary::slots() { return binding().slots; }

int FtdiLibrary::userCount() {
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    return b.users;
}

}  // namespace Tarvelin
