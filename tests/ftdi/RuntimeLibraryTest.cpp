// The one loader under every run-time binding (the FTDI one here, the CAPS one of IPF writing):
// file names in order, empty slots for what is missing, loading at the first user and
// unloading at the last. The fake D2XX library and its variant without FT_SetBaudRate serve
// as the files to load.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "base/RuntimeLibrary.h"
#include "serial/D2xx.h"

namespace {

using Tarvelin::RuntimeLibrary;
namespace d2xx = Tarvelin::d2xx;

constexpr const char* OverrideVariable = "MORVANE_TEST_RUNTIME_LIBRARY";
constexpr const char* Missing = "/nonexistent/libmissing.so";

struct TwoEntryPoints : RuntimeLibrary {
    explicit TwoEntryPoints(std::vector<std::string> fileNames) : RuntimeLibrary(OverrideVariable, std::move(fileNames)) {}
    EntryPoint<d2xx::FT_CreateDeviceInfoList_t> FT_CreateDeviceInfoList{*this, "FT_CreateDeviceInfoList"};
    EntryPoint<d2xx::FT_SetBaudRate_t> FT_SetBaudRate{*this, "FT_SetBaudRate"};
};

TEST(RuntimeLibrary, TriesTheFileNamesInOrderAndLeavesMissingEntryPointsEmpty) {
    struct Case {
        std::vector<std::string> fileNames;
        bool loaded;
        bool baudRateBound;
    };
    const std::vector<Case> cases = {
        {{Missing, MORVANE_FAKE_D2XX_NOBAUD, MORVANE_FAKE_D2XX}, true, false},
        {{Missing, MORVANE_FAKE_D2XX, MORVANE_FAKE_D2XX_NOBAUD}, true, true},
        {{Missing}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        TwoEntryPoints library(c.fileNames);
        EXPECT_FALSE(library.FT_CreateDeviceInfoList);
        library.acquire();
        EXPECT_EQ(library.isLoaded(), c.loaded) << c.fileNames.size();
        EXPECT_EQ(static_cast<bool>(library.FT_CreateDeviceInfoList), c.loaded);
        EXPECT_EQ(static_cast<bool>(library.FT_SetBaudRate), c.baudRateBound);
        if (library.FT_CreateDeviceInfoList) {
            uint32_t count = 99;
            EXPECT_EQ(library.FT_CreateDeviceInfoList(&count), d2xx::Ok);
        }
        library.release();
        EXPECT_FALSE(library.isLoaded());
        EXPECT_EQ(library.FT_CreateDeviceInfoList, nullptr);
        EXPECT_EQ(library.FT_SetBaudRate, nullptr);
    }
}

TEST(RuntimeLibrary, TheFirstUserLoadsTheLastUnloadsAndAFailedLoadWaitsForZeroUsers) {
    TwoEntryPoints library({MORVANE_FAKE_D2XX});
    setenv(OverrideVariable, Missing, 1);  // the override replaces the list
    library.acquire();
    EXPECT_FALSE(library.isLoaded());
    unsetenv(OverrideVariable);
    library.acquire();  // no second attempt while a user of the failed load remains
    EXPECT_EQ(library.userCount(), 2);
    EXPECT_FALSE(library.isLoaded());
    library.release();
    library.release();
    library.release();  // one too many does nothing
    EXPECT_EQ(library.userCount(), 0);

    library.acquire();
    EXPECT_TRUE(library.isLoaded());
    library.acquire();
    library.release();
    EXPECT_TRUE(library.FT_CreateDeviceInfoList) << "a user is left";
    library.release();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.userCount(), 0);
}

// How a job keeps its binding from its first use until its owner goes.
TEST(RuntimeLibrary, AReferenceHoldsTheLibraryForItsLifetime) {
    TwoEntryPoints library({Missing, MORVANE_FAKE_D2XX});
    std::optional<RuntimeLibrary::Reference> held;
    EXPECT_FALSE(library.isLoaded());
    held.emplace(library);
    EXPECT_TRUE(library.isLoaded());
    EXPECT_EQ(library.userCount(), 1);
    held.reset();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.userCount(), 0);
}

}  // namespace
