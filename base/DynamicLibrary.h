#pragma once
// The operating-system seam for loading a library by file name and finding its entry points.
#include <string>

namespace Tarvelin::platform {

using LibraryHandle = void*;

LibraryHandle loadLibrary(const std::string& fileName);  // nullptr when it cannot be loaded
void* findSymbol(LibraryHandle library, const char* name);  // nullptr when missing
void unloadLibrary(LibraryHandle library);

}  // namespace Tarvelin::platform
