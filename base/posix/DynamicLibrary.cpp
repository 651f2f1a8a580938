/*
 * Binds the library seam to dlopen, with null handles tolerated by lookup and unload.
 */
#include <dlfcn.h>

#include "base/DynamicLibrary.h"

namespace Tarvelin::platform {

LibraryHandle loadLibrary(const std::string& fileName) {
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findSymbol(LibraryHandle library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void unloadLibrary(LibraryHandle library) {
    if (library) dlclose(library);
}

}  // namespace Tarvelin::platform
