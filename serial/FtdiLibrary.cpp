#include "serial/FtdiLibrary.h"

namespace Tarvelin {
namespace {

// The vendor's file names for each platform, tried in order.
std::vector<std::string> libraryFileNames() {
#if defined(_WIN32)
    return {"FTD2XX.DLL"};
#elif defined(__APPLE__)
    return {"libftd2xx.dylib"};
#else
    return {"libftd2xx.so", "libftd2xx.so.1"};
#endif
}

FtdiSlots& binding() {
    static FtdiSlots instance;
    return instance;
}

}  // namespace

FtdiSlots::FtdiSlots() : RuntimeLibrary(FtdiLibrary::LibraryOverrideVariable, libraryFileNames()) {}

void FtdiLibrary::acquire() { binding().acquire(); }

// The caller still holds its reference here (or none exists and the slots are empty), so the
// library cannot go away under FT_Close.
void FtdiLibrary::release(d2xx::Handle& handle) {
    FtdiSlots& ft = binding();
    if (ft.FT_Close) {
        if (handle) ft.FT_Close(handle);
        handle = nullptr;
    }
    ft.release();
}

const FtdiSlots& FtdiLibrary::slots() { return binding(); }

int FtdiLibrary::userCount() { return binding().userCount(); }

}  // namespace Tarvelin
