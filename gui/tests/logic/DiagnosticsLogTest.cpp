// The diagnostics window's rules: its log lines, its caption and the boxes of questions and
// prompts.
#include <gtest/gtest.h>

#include "gui/logic/DiagnosticsLog.h"

namespace {

using namespace Tarvelin;

TEST(DiagnosticsLog, ErrorLinesAreMarkedAndEveryLineEndsWithALineBreak) {
    EXPECT_EQ(diagnosticsLogLine(false, "Testing CTS pin"), L"Testing CTS pin\r\n");
    EXPECT_EQ(diagnosticsLogLine(true, "Please check the following PINS on the Arduino: A2"),
              L"DIAGNOSTICS FAILED: Please check the following PINS on the Arduino: A2\r\n");
    EXPECT_EQ(diagnosticsLogLine(false, ""), L"\r\n");
    // The port name in a line is UTF-8, as the diagnostic writes it.
    EXPECT_EQ(diagnosticsLogLine(false, "Attempting to open and use /dev/ttyUSB\xC3\xA9 without CTS"),
              L"Attempting to open and use /dev/ttyUSB\u00E9 without CTS\r\n");
}

TEST(DiagnosticsLog, TheCaptionNamesThePortAndATooLongNameIsCut) {
    EXPECT_EQ(diagnosticsCaption(L"COM3"), L"Running Diagnostics on COM3");
    const std::wstring start = L"Running Diagnostics on ";
    // The longest name that still fits: the limit less the 23 characters of the fixed start. The
    // limit counts the whole caption, not the name.
    const std::wstring fits(DiagnosticsCaptionLimit - start.size(), L'p');
    EXPECT_EQ(diagnosticsCaption(fits), start + fits);
    // One character over: the caption stays at the limit and ends in three dots, so a cut name can
    // be told by its end.
    const std::wstring caption = diagnosticsCaption(fits + L"q");
    EXPECT_EQ(caption.size(), DiagnosticsCaptionLimit);
    EXPECT_EQ(caption.substr(caption.size() - 6), L"ppp...");
    EXPECT_EQ(caption.rfind(start, 0), 0u);
}

// The first argument picks the box: true asks Yes or No, false asks Ok or Cancel.
// diagnosticsAnswer need not know which box was shown, as Yes and Ok both mean true and No and
// Cancel both mean false.
TEST(DiagnosticsLog, QuestionsAreYesNoAndPromptsOkCancel) {
    const MessageBoxText question = diagnosticsQuestion(true, "Could you hear the drive head moving?");
    EXPECT_EQ(question.caption, L"Diagnostics Question");
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.text, L"Could you hear the drive head moving?");
    const MessageBoxText prompt = diagnosticsQuestion(false, "Please write-enable the disk and try again.");
    EXPECT_EQ(prompt.caption, L"Diagnostics Prompt");
    EXPECT_EQ(prompt.icon, MessageIcon::Information);
    EXPECT_EQ(prompt.buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(diagnosticsAnswer(MessageAnswer::Yes));
    EXPECT_TRUE(diagnosticsAnswer(MessageAnswer::Ok));
    EXPECT_FALSE(diagnosticsAnswer(MessageAnswer::No));
    EXPECT_FALSE(diagnosticsAnswer(MessageAnswer::Cancel));
}

}  // namespace
