// Libraries on Windows: LoadLibraryW and GetProcAddress behind the loader, and a machine without
// FTD2XX.DLL (as under Wine) keeps every D2XX slot empty while the COM path goes on.
#include <gtest/gtest.h>

#include "base/DynamicLibrary.h"
#include "serial/FtdiLibrary.h"
#include "serial/SerialIO.h"

namespace Tarvelin {
namespace {

TEST(WindowsLibraries, LoadsBySystemNameAndFindsEntryPointsByExactName) {
    platform::LibraryHandle library = platform::loadLibrary("kernel32.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(platform::findSymbol(library, "GetTickCount"), nullptr);
    EXPECT_EQ(platform::findSymbol(library, "gettickcount"), nullptr);
    EXPECT_EQ(platform::findSymbol(library, "NoSuchEntryPoint"), nullptr);
    platform::unloadLibrary(library);
    EXPECT_EQ(platform::loadLibrary("no-such-library-\xC3\xA4.dll"), nullptr);
    EXPECT_EQ(platform::findSymbol(nullptr, "GetTickCount"), nullptr);
}

TEST(WindowsLibraries, WithoutFtd2xxAnFtdiNameIsNotFound) {
    if (platform::LibraryHandle present = platform::loadLibrary("FTD2XX.DLL")) {
        platform::unloadLibrary(present);
        GTEST_SKIP() << "this machine has FTDI's library";
    }
    SerialIO io;
    EXPECT_EQ(FtdiLibrary::userCount(), 1);
    EXPECT_FALSE(FtdiLibrary::slots().FT_Open);
    EXPECT_FALSE(FtdiLibrary::slots().FT_CreateDeviceInfoList);
    EXPECT_EQ(io.open(L"FTDI:A50285BI (FT232R USB UART)"), SerialResult::SerialNotFound);
    EXPECT_FALSE(io.isOpen());
}

}  // namespace
}  // namespace Tarvelin
