// The per-user settings file of the Linux build.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "gui/posix/ConfigFileSettings.h"

namespace {

using namespace Tarvelin;
namespace fs = std::filesystem;

// Each test gets a fresh folder under /tmp and loses it afterwards, so no test can read a file
// that another one left.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-gui-settings-XXXXXX";
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // array, not a pointer to a literal.
        root_ = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }
    std::string root_;
};

TEST_F(ConfigFile, CreatesItsFolderAndReadsBackEveryValue) {
    ConfigFileSettings store(root_ + "/config/Tarvelin/MorvaneWin.conf");
    // A name that was never written has no value, which differs from the empty string stored as
    // the last of the values below.
    EXPECT_FALSE(store.read(L"ComPort"));
    // Between them these hold what a line of "name=value" text could lose: an equals sign,
    // backslashes, line breaks, a backslash at the end, letters beyond ASCII and nothing at all.
    const std::wstring values[] = {L"COM3", L"FTDI:A1 (FT232R = USB UART)", L"C:\\disks\\game.adf", L"two\nlines\r",
                                   L"trailing\\", L"Zürich 3½", L""};
    for (const std::wstring& value : values) {
        store.write(L"ComPort", value);
        EXPECT_EQ(store.read(L"ComPort"), value);
    }
    EXPECT_TRUE(fs::is_regular_file(store.path()));
}

TEST_F(ConfigFile, WritingOneValueKeepsTheOthers) {
    ConfigFileSettings store(root_ + "/MorvaneWin.conf");
    store.write(L"disksize", L"2");
    store.write(L"ComPort", L"/dev/ttyUSB0");
    store.write(L"disksize", L"0");
    EXPECT_EQ(store.read(L"disksize"), L"0");
    EXPECT_EQ(store.read(L"ComPort"), L"/dev/ttyUSB0");
    // "disk" is the start of "disksize": names must match whole.
    EXPECT_FALSE(store.read(L"disk"));
    // A second store on the same file sees the same values.
    ConfigFileSettings again(store.path());
    EXPECT_EQ(again.read(L"ComPort"), L"/dev/ttyUSB0");
}

TEST_F(ConfigFile, AFailedWriteLeavesNothingBehind) {
    std::ofstream(root_ + "/blocker") << "a file where the folder should be";
    ConfigFileSettings store(root_ + "/blocker/MorvaneWin.conf");
    store.write(L"verify", L"1");
    EXPECT_FALSE(store.read(L"verify"));
    // The one entry left is the blocker itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(ConfigFile, LinesWithoutANameAreIgnored) {
    std::ofstream(root_ + "/MorvaneWin.conf") << "# comment\nno equals sign\nverify=0\n=orphan\n";
    ConfigFileSettings store(root_ + "/MorvaneWin.conf");
    EXPECT_EQ(store.read(L"verify"), L"0");
    EXPECT_EQ(store.read(L""), L"orphan");
}

TEST(ConfigFilePath, FollowsXdgConfigHomeThenHome) {
    const char* home = getenv("HOME");
    const char* config = getenv("XDG_CONFIG_HOME");
    // The values are copied because setenv may invalidate the pointers getenv returned.
    const std::string savedHome = home ? home : "";
    const std::string savedConfig = config ? config : "";

    setenv("HOME", "/home/amiga", 1);
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(userSettingsFilePath(), "/xdg/Tarvelin/MorvaneWin.conf");
    // A relative path is passed over, and the folder under HOME is used.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(userSettingsFilePath(), "/home/amiga/.config/Tarvelin/MorvaneWin.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userSettingsFilePath(), "/home/amiga/.config/Tarvelin/MorvaneWin.conf");

    if (home) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
    if (config) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

}  // namespace
