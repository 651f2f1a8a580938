/*
 * Steers a shared library through two environment variables and a few entry points looked up by
 * name. The constructor prepares the device file and variables, then loads the library; code under
 * test that loads the same path gets the same image, so its calls appear in the counts and log
 * read here. The variables are process-wide, so sessions must not overlap, and a session has to
 * exist before a link opens its port and outlive that link. The destructor checks for calls on bad
 * handles, then undoes the setup.
 */
#pragma once
// Puts the fake D2XX library in place of the vendor's for one test: writes its device file,
// points the system's binding at it and keeps it loaded so its call log outlives the binding.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/fakeftd2xx/FakeD2xxControl.h"
#include "serial/FtdiLibrary.h"

namespace morvane_test {

// Becomes one line of the device file, where tabs separate the fields, so no string here may
// contain a tab or newline.
struct FakeDevice {
    FakeDevice(std::string serial, std::string description, uint32_t id = 0x04036001, uint32_t locId = 0,
               std::string path = {}, uint32_t openStatus = 0)
        : serial(std::move(serial)), description(std::move(description)), id(id), locId(locId), path(std::move(path)),
          openStatus(openStatus) {}
    std::string serial;
    std::string description;
    uint32_t id;
    uint32_t locId;
    std::string path;     // pseudo-terminal of a virtual board, may be empty
    uint32_t openStatus;  // non-zero: FT_Open fails with it
};

class FakeD2xxSession {
public:
    explicit FakeD2xxSession(std::vector<FakeDevice> devices, const char* library = MORVANE_FAKE_D2XX) {
        char pattern[] = "/tmp/morvane-fakeftdi-XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
        dir_ = mkdtemp(pattern);
        devicesFile_ = dir_ + "/devices";
        setDevices(devices);
        setenv(FAKE_D2XX_DEVICES_VARIABLE, devicesFile_.c_str(), 1);
        setenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable, library, 1);
        module_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            // A constructor cannot use the fatal ASSERT macros, so the failure is recorded and the
            // entry points stay null; loaded() tells whether they may be called.
            ADD_FAILURE() << "cannot load " << library << ": " << dlerror();
            return;
        }
        reset_ = reinterpret_cast<FakeD2xx_Reset_t>(dlsym(module_, "FakeD2xx_Reset"));
        callCount_ = reinterpret_cast<FakeD2xx_CallCount_t>(dlsym(module_, "FakeD2xx_CallCount"));
        callLog_ = reinterpret_cast<FakeD2xx_CallLog_t>(dlsym(module_, "FakeD2xx_CallLog"));
        openHandles_ = reinterpret_cast<FakeD2xx_OpenHandles_t>(dlsym(module_, "FakeD2xx_OpenHandles"));
        invalidCalls_ = reinterpret_cast<FakeD2xx_InvalidHandleCalls_t>(dlsym(module_, "FakeD2xx_InvalidHandleCalls"));
        setCtsProbe_ = reinterpret_cast<FakeD2xx_SetCtsProbe_t>(dlsym(module_, "FakeD2xx_SetCtsProbe"));
        reset_();
    }

    ~FakeD2xxSession() {
        if (module_) {
            EXPECT_EQ(invalidCalls_(), 0u) << "calls with a closed or unknown handle";
            // The probe's context belongs to the test and may soon be gone, while the library
            // stays mapped if another user still holds it.
            setCtsProbe_(nullptr, nullptr);
            dlclose(module_);
        }
        unsetenv(FAKE_D2XX_DEVICES_VARIABLE);
        unsetenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable);
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }

    // A copy would close the module and remove the directory a second time.
    FakeD2xxSession(const FakeD2xxSession&) = delete;
    FakeD2xxSession& operator=(const FakeD2xxSession&) = delete;

    // The attached devices as the library will see them at its next listing or open.
    void setDevices(const std::vector<FakeDevice>& devices) {
        // Replaces the whole list. The stream closes on return, so the file is complete before the
        // library reads it again.
        std::ofstream out(devicesFile_, std::ios::trunc);
        for (const FakeDevice& d : devices)
            out << std::hex << d.id << std::dec << '\t' << d.locId << '\t' << d.serial << '\t' << d.description << '\t'
                << d.path << '\t' << d.openStatus << '\n';
    }

    bool loaded() const { return module_ != nullptr; }
    void resetLog() { reset_(); }
    unsigned calls(const char* entryPoint) const { return callCount_(entryPoint); }
    int openHandles() const { return openHandles_(); }
    void setCtsProbe(FakeD2xx_CtsProbe probe, void* context) { setCtsProbe_(probe, context); }

    std::vector<std::string> log() const {
        // The first call asks for the length, the second fills the buffer; the extra character is
        // room for the terminator and is cut off afterwards.
        std::string text(callLog_(nullptr, 0) + 1, '\0');
        callLog_(text.data(), text.size());
        text.resize(text.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    // The log without the device listing that every "FTDI:" open makes first.
    std::vector<std::string> deviceCalls() const {
        std::vector<std::string> lines;
        // rfind at position 0 is a prefix test, so listing calls are dropped whatever arguments
        // follow the name.
        for (const std::string& line : log())
            if (line.rfind("FT_CreateDeviceInfoList", 0) != 0 && line.rfind("FT_GetDeviceInfoList", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string devicesFile_;
    void* module_ = nullptr;
    FakeD2xx_Reset_t reset_ = nullptr;
    FakeD2xx_CallCount_t callCount_ = nullptr;
    FakeD2xx_CallLog_t callLog_ = nullptr;
    FakeD2xx_OpenHandles_t openHandles_ = nullptr;
    FakeD2xx_InvalidHandleCalls_t invalidCalls_ = nullptr;
    FakeD2xx_SetCtsProbe_t setCtsProbe_ = nullptr;
};

}  // namespace morvane_test
