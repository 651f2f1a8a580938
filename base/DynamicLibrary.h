#pragma once
// The operating-system seam for loading a library by file name and finding its entry points
// (base/posix/DynamicLibrary.cpp; a Windows source sits in base/windows/). RuntimeLibrary.h
// builds the shared bindings on it.
#include <string>

namespace Tarvelin::platform {

using LibraryHandle = void*;

LibraryHandle loadLibrary(const std::string& fileName);  // nullptr when it cannot be loaded
void* findSymbol(LibraryHandle library, const char* name);  // nullptr when missing
void unloadLibrary(LibraryHandle library);

}  // namespace Tarvelin::platform
