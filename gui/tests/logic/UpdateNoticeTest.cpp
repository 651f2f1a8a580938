// The footer: version line, update notice, and the blinking between its two colours.
#include <gtest/gtest.h>

#include "gui/logic/ProgramVersion.h"
#include "gui/logic/UpdateNotice.h"

namespace {

using namespace Tarvelin;

// The footer joins the three numbers with dots, while the about text puts the third in brackets.
// The 10 and 255 check that longer numbers come out whole.
TEST(UpdateNotice, FooterAndAboutTextsCarryTheVersion) {
    EXPECT_EQ(versionFooterText({2, 8, 5}, L"the Morvane developers", L"https://morvane.example/"),
              L"Morvane 2.8.5, Created by the Morvane developers - https://morvane.example/");
    EXPECT_EQ(aboutVersionText({2, 8, 5}), L"V2.8 (5)");
    EXPECT_EQ(aboutVersionText({2, 10, 255}), L"V2.10 (255)");
}

// The first number that differs decides, from major to revision: 2.7.200 loses to 2.8.5 at 7
// against 8, and the 200 is not considered. Equal versions give no notice.
TEST(UpdateNotice, ANoticeOnlyForANewerPublishedVersion) {
    const std::wstring site = L"https://morvane.example/";
    const struct {
        VersionTriple program, published;
        bool notice;
    } cases[] = {
        {{2, 8, 5}, {2, 9, 0}, true},
        {{2, 8, 5}, {2, 8, 6}, true},
        {{2, 8, 5}, {3, 0, 0}, true},
        {{2, 9, 3}, {2, 10, 0}, true},    // numbers, not text
        {{2, 8, 5}, {2, 8, 5}, false},
        {{2, 8, 5}, {2, 8, 4}, false},
        {{2, 8, 5}, {1, 99, 99}, false},  // a lower major number, whatever follows
        {{2, 8, 5}, {2, 7, 200}, false},
    };
    for (const auto& c : cases) {
        const auto text = updateFooterText(c.program, c.published, site);
        // The rows check only whether there is a text; its wording is checked once after the loop.
        // The published version is printed to identify a failing row.
        EXPECT_EQ(text.has_value(), c.notice) << c.published.major << "." << c.published.minor << "." << c.published.revision;
    }
    EXPECT_EQ(updateFooterText(VersionTriple{2, 8, 5}, VersionTriple{2, 9, 0}, site),
              L"Morvane 2.8.5, Update Available (V2.9.0) at https://morvane.example/");
    // If either version is unknown there is no notice, even with 9.9.9 published.
    EXPECT_FALSE(updateFooterText(std::nullopt, VersionTriple{9, 9, 9}, site));
    EXPECT_FALSE(updateFooterText(VersionTriple{2, 8, 5}, std::nullopt, site));
}

// State 0 means no notice, and starting one moves to 1. Each blink then swaps 1 and 2. States 0
// and 1 share the HotTrack colour, so the colour alone can't tell whether a notice is showing.
TEST(UpdateNotice, TheNoticeAlternatesBetweenHotTrackAndRed) {
    FooterState footer;
    EXPECT_EQ(footer.updateState(), 0);
    EXPECT_EQ(footer.colour(), FooterColour::HotTrack);
    footer.startNotice();
    EXPECT_EQ(footer.updateState(), 1);
    EXPECT_EQ(footer.colour(), FooterColour::HotTrack);
    const int expected[] = {2, 1, 2, 1};
    for (int state : expected) {
        footer.blink();
        EXPECT_EQ(footer.updateState(), state);
        EXPECT_EQ(footer.colour(), state == 2 ? FooterColour::Red : FooterColour::HotTrack);
    }
}

// The expected numbers are written out here, so a new program version needs them changed too.
TEST(UpdateNotice, TheProgramVersionIsTheBuildsProjectVersion) {
    unsigned major = 0, minor = 0, build = 0;
    // Stops the test on failure, so the zeros set above are not compared as if they were a
    // version.
    ASSERT_TRUE(getProgramVersion(major, minor, build));
    EXPECT_EQ(major, 2u);
    EXPECT_EQ(minor, 8u);
    EXPECT_EQ(build, 5u);
}

}  // namespace
