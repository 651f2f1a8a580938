/*
 * Ties a test's setup and cleanup to the lifetime of one object. The constructor makes a temporary
 * directory, sets the override variable, loads the library and looks up its control functions,
 * then clears old state; the destructor checks for misuse and undoes these steps. The other
 * methods mostly forward to the looked-up functions, so they need a successful load. The variable
 * and the library's state belong to the whole process, so two sessions must not overlap.
 */
#pragma once
// Puts the fake CAPS library in place of the real one for one test: points the system's
// binding at it, keeps it loaded so its state outlives the binding, and gives the test its
// control functions and a directory for image descriptions.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeCapsControl.h"
#include "FakeCapsImage.h"
#include "imagefile/CapsLibrary.h"

namespace fakecaps {

class FakeCapsSession {
public:
    explicit FakeCapsSession(const char* library = MORVANE_FAKE_CAPS) {
        char pattern[] = "/tmp/morvane-fakecaps-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        dir_ = mkdtemp(pattern);
        setenv(Tarvelin::CapsLibrary::LibraryOverrideVariable, library, 1);
        // This handle holds its own reference, so the binding's dlclose cannot unload the library
        // and lose its counts and log.
        module_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            ADD_FAILURE() << "cannot load " << library << ": " << dlerror();
            // The failure recorded above does not end the test and the function pointers stay
            // null, so a test must check loaded() before using the controls.
            return;
        }
        reset_ = symbol<FakeCaps_Reset_t>("FakeCaps_Reset");
        forceResult_ = symbol<FakeCaps_ForceResult_t>("FakeCaps_ForceResult");
        callCount_ = symbol<FakeCaps_CallCount_t>("FakeCaps_CallCount");
        callLog_ = symbol<FakeCaps_CallLog_t>("FakeCaps_CallLog");
        misuses_ = symbol<FakeCaps_Misuses_t>("FakeCaps_Misuses");
        imagesInUse_ = symbol<FakeCaps_ImagesInUse_t>("FakeCaps_ImagesInUse");
        lockedImages_ = symbol<FakeCaps_LockedImages_t>("FakeCaps_LockedImages");
        lockedTracks_ = symbol<FakeCaps_LockedTracks_t>("FakeCaps_LockedTracks");
        reset_();
    }

    ~FakeCapsSession() {
        if (module_) {
            // The check must come before reset_(), which clears both the misuse count and the log
            // printed with it.
            if (expectNoMisuse_) {
                EXPECT_EQ(misuses_(), 0u) << "calls the real library would fail:\n" << logText();
            }
            reset_();
            dlclose(module_);
        }
        unsetenv(Tarvelin::CapsLibrary::LibraryOverrideVariable);
        // With an error code, remove_all reports a failed removal without throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    FakeCapsSession(const FakeCapsSession&) = delete;
    FakeCapsSession& operator=(const FakeCapsSession&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // Writes a description into the session's directory; returns its path.
    std::string writeImage(const Image& image, const std::string& name = "image.ipf") const {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(image.writeTo(path)) << path;
        return path;
    }
    void forceResult(const char* entryPoint, int32_t code) { forceResult_(entryPoint, code); }
    unsigned calls(const char* entryPoint) const { return callCount_(entryPoint); }
    unsigned misuses() const { return misuses_(); }
    // For tests that make misuses on purpose.
    void allowMisuse() { expectNoMisuse_ = false; }
    int imagesInUse() const { return imagesInUse_(); }
    int lockedImages() const { return lockedImages_(); }
    int lockedTracks() const { return lockedTracks_(); }

    std::string logText() const {
        // The first call copies nothing and returns the full length; the extra character takes the
        // NUL, which the resize drops again. A log of 9 characters gets a buffer of 10 and ends at
        // 9.
        std::string text(callLog_(nullptr, 0) + 1, '\0');
        callLog_(text.data(), text.size());
        text.resize(text.size() - 1);
        return text;
    }
    std::vector<std::string> log() const {
        const std::string text = logText();
        std::vector<std::string> lines;
        size_t start = 0;
        // Only text ended by a newline becomes a line: "a\nb\n" gives "a" and "b", and an empty
        // log gives none.
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    const std::string& dir() const { return dir_; }

private:
    template <typename F>
    F symbol(const char* name) {
        F f = reinterpret_cast<F>(dlsym(module_, name));
        if (!f) ADD_FAILURE() << "fake CAPS library lacks " << name;
        return f;
    }

    std::string dir_;
    void* module_ = nullptr;
    bool expectNoMisuse_ = true;
    FakeCaps_Reset_t reset_ = nullptr;
    FakeCaps_ForceResult_t forceResult_ = nullptr;
    FakeCaps_CallCount_t callCount_ = nullptr;
    FakeCaps_CallLog_t callLog_ = nullptr;
    FakeCaps_Misuses_t misuses_ = nullptr;
    FakeCaps_ImagesInUse_t imagesInUse_ = nullptr;
    FakeCaps_LockedImages_t lockedImages_ = nullptr;
    FakeCaps_LockedTracks_t lockedTracks_ = nullptr;
};

}  // namespace fakecaps
