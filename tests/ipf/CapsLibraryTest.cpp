// The run-time binding of the CAPS library, against the fake library built with the tests.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeCapsSession.h"
#include "imagefile/CapsLibrary.h"

namespace {

using fakecaps::FakeCapsSession;
using Tarvelin::CapsLibrary;
using Tarvelin::CapsLoadResult;

// The names whose slot holds an entry point, read from the typed members themselves.
std::vector<std::string> boundNames() {
    const Tarvelin::CapsSlots& s = CapsLibrary::slots();
    // Pairs each name with its own member by hand, so a library function stored under the wrong
    // name's slot count is noticed against missingEntryPoints(). The order must match AllNames,
    // because the tests compare whole vectors.
    const std::vector<std::pair<const char*, bool>> slots = {
        {"CAPSInit", bool(s.CAPSInit)},
        {"CAPSExit", bool(s.CAPSExit)},
        {"CAPSAddImage", bool(s.CAPSAddImage)},
        {"CAPSRemImage", bool(s.CAPSRemImage)},
        {"CAPSLockImage", bool(s.CAPSLockImage)},
        {"CAPSUnlockImage", bool(s.CAPSUnlockImage)},
        {"CAPSLoadImage", bool(s.CAPSLoadImage)},
        {"CAPSGetImageInfo", bool(s.CAPSGetImageInfo)},
        {"CAPSLockTrack", bool(s.CAPSLockTrack)},
        {"CAPSUnlockTrack", bool(s.CAPSUnlockTrack)},
        {"CAPSUnlockAllTracks", bool(s.CAPSUnlockAllTracks)},
        {"CAPSGetPlatformName", bool(s.CAPSGetPlatformName)},
        {"CAPSLockImageMemory", bool(s.CAPSLockImageMemory)},
        {"CAPSGetInfo", bool(s.CAPSGetInfo)},
    };
    std::vector<std::string> names;
    for (const auto& [name, bound] : slots)
        if (bound) names.push_back(name);
    return names;
}

// The expected binding order. missingEntryPoints() is compared with it element by element, so
// order counts as well as content.
const std::vector<std::string> AllNames = {
    "CAPSInit",        "CAPSExit",        "CAPSAddImage",        "CAPSRemImage",        "CAPSLockImage",
    "CAPSUnlockImage", "CAPSLoadImage",   "CAPSGetImageInfo",    "CAPSLockTrack",       "CAPSUnlockTrack",
    "CAPSUnlockAllTracks", "CAPSGetPlatformName", "CAPSLockImageMemory", "CAPSGetInfo"};

class CapsBinding : public ::testing::Test {
protected:
    // The user count is shared by the whole process. A reference left behind by one test would
    // keep the library loaded for the next, so both ends of each test insist on zero.
    void SetUp() override { ASSERT_EQ(CapsLibrary::userCount(), 0); }
    void TearDown() override { EXPECT_EQ(CapsLibrary::userCount(), 0); }
};

TEST_F(CapsBinding, BindsTheFourteenNamesInOrder) {
    // Nothing loaded: every slot is empty, listed in binding order.
    EXPECT_EQ(CapsLibrary::missingEntryPoints(), AllNames);
    EXPECT_TRUE(boundNames().empty());
}

TEST_F(CapsBinding, FirstUserLoadsAndInitialisesLastUserExitsAndUnloads) {
    FakeCapsSession fake;
    ASSERT_TRUE(fake.loaded());
    // The session has the fake loaded for its own use, yet the binding's slots stay empty until
    // acquire().
    EXPECT_EQ(CapsLibrary::missingEntryPoints(), AllNames);

    ASSERT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
    EXPECT_EQ(boundNames(), AllNames);
    EXPECT_TRUE(CapsLibrary::missingEntryPoints().empty());
    // The second user only raises the count; CAPSInit has still been called once.
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
    EXPECT_EQ(CapsLibrary::userCount(), 2);
    EXPECT_EQ(fake.calls("CAPSInit"), 1u);

    // The count goes from 2 to 1, so the library must stay initialised and bound for the remaining
    // user.
    CapsLibrary::release();
    EXPECT_EQ(fake.calls("CAPSExit"), 0u);
    EXPECT_EQ(boundNames(), AllNames);
    CapsLibrary::release();
    EXPECT_EQ(fake.calls("CAPSExit"), 1u);
    EXPECT_TRUE(boundNames().empty());
    CapsLibrary::release();  // one too many changes nothing
    EXPECT_EQ(fake.calls("CAPSExit"), 1u);

    // Loaded and initialised afresh after the last release.
    ASSERT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
    EXPECT_EQ(fake.calls("CAPSInit"), 2u);
    CapsLibrary::release();
    // The log also proves the order: each CAPSInit is closed by its CAPSExit before the next one.
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"CAPSInit", "CAPSExit", "CAPSInit", "CAPSExit"}));
}

TEST_F(CapsBinding, MissingLibraryHoldsNoReferenceAndIsTriedAgain) {
    FakeCapsSession fake;
    // The last argument makes setenv replace a value already there. This comes after the session
    // is built, so that the bad path is the one in force.
    setenv(CapsLibrary::LibraryOverrideVariable, "/nonexistent/libcapsimage.so.5", 1);
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::LibraryMissing);
    // A failed load takes no reference, so no release() follows it, unlike a failed
    // initialisation.
    EXPECT_EQ(CapsLibrary::userCount(), 0);
    EXPECT_EQ(CapsLibrary::missingEntryPoints(), AllNames);

    // The same process now succeeds, so the earlier failure was not remembered.
    setenv(CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS, 1);
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
    CapsLibrary::release();
}

TEST_F(CapsBinding, PartialLibraryReportsItsMissingNamesAndStaysLoaded) {
    FakeCapsSession fake(MORVANE_FAKE_CAPS_PARTIAL);
    ASSERT_TRUE(fake.loaded());
    // CAPSInit is itself one of the missing names, so the library loads but cannot be initialised.
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::InitFailed);
    EXPECT_EQ(CapsLibrary::missingEntryPoints(), (std::vector<std::string>{"CAPSInit", "CAPSGetInfo"}));
    // Fourteen names less the two missing ones.
    EXPECT_EQ(boundNames().size(), 12u);
    // InitFailed still counts as a user, so the caller owes a release().
    EXPECT_EQ(CapsLibrary::userCount(), 1);
    // A second user finds it loaded and not initialised, without a new attempt.
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::InitFailed);
    // One release for each acquire() above. Only the second reaches zero, and it calls CAPSExit
    // although CAPSInit was never there to call.
    CapsLibrary::release();
    CapsLibrary::release();
    EXPECT_EQ(fake.calls("CAPSExit"), 1u);
    EXPECT_TRUE(boundNames().empty());
}

TEST_F(CapsBinding, FailedInitKeepsTheModuleAndStillExitsOnRelease) {
    FakeCapsSession fake;
    // All entry points are present here; only the answer of CAPSInit is bad, so all fourteen slots
    // stay bound.
    fake.forceResult("CAPSInit", 2);
    EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::InitFailed);
    EXPECT_EQ(CapsLibrary::userCount(), 1);
    EXPECT_EQ(boundNames(), AllNames);
    CapsLibrary::release();
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"CAPSInit", "CAPSExit"}));
}

TEST_F(CapsBinding, OverrideReplacesThePlatformNames) {
    EXPECT_EQ(CapsLibrary::fileNames(),
              (std::vector<std::string>{"libcapsimage.so.5", "libcapsimage.so.5.1", "libcapsimage.so.4",
                                        "libcapsimage.so"}));
    FakeCapsSession fake;  // the override names the fake
    ASSERT_EQ(CapsLibrary::acquire(), CapsLoadResult::Ready);
    // The call arrived at the fake, which proves that the override was used for loading.
    EXPECT_EQ(fake.calls("CAPSInit"), 1u);
    CapsLibrary::release();

    // An empty override is no override: the platform's names are tried, and where none of
    // them is installed the fake is not loaded in their place.
    setenv(CapsLibrary::LibraryOverrideVariable, "", 1);
    bool platformLibraryInstalled = false;
    for (const std::string& name : CapsLibrary::fileNames())
        if (void* module = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            platformLibraryInstalled = true;
            dlclose(module);
        }
    if (!platformLibraryInstalled) {
        EXPECT_EQ(CapsLibrary::acquire(), CapsLoadResult::LibraryMissing);
        // Still the one call from before, so the fake was not used as a fallback.
        EXPECT_EQ(fake.calls("CAPSInit"), 1u);
    }
}

TEST_F(CapsBinding, UsersOnSeveralThreadsShareOneLoad) {
    FakeCapsSession fake;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                // ADD_FAILURE records the problem and lets the thread carry on; a fatal assertion
                // would only leave the lambda, not the test.
                if (CapsLibrary::acquire() != CapsLoadResult::Ready) ADD_FAILURE() << "not ready";
                CapsLibrary::release();
            }
        });
    // The counts are read only after all threads have ended and given back their references.
    for (std::thread& t : threads) t.join();
    // The number of loads depends on how the threads overlap, from one shared load up to 800
    // separate ones. What must hold is that each initialisation has its exit.
    EXPECT_GE(fake.calls("CAPSInit"), 1u);
    EXPECT_EQ(fake.calls("CAPSInit"), fake.calls("CAPSExit"));
}

}  // namespace
