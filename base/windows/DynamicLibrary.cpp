// Libraries on Windows: LoadLibraryW with the name as UTF-16, so a DLL in a folder whose name is
// not in the ANSI code page still loads.
#include <windows.h>

#include "base/DynamicLibrary.h"
#include "base/WideText.h"

namespace Tarvelin::platform {

LibraryHandle loadLibrary(const std::string& fileName) {
    // No "cannot find" box from the system when a vendor DLL is missing: that is a normal case.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryW(fromUtf8(fileName).c_str());
    SetThreadErrorMode(previousMode, nullptr);
    return module;
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(LibraryHandle library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace Tarvelin::platform
