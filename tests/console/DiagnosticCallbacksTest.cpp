// The diagnostic's console callbacks: message lines, and which keys answer a question.
#include <gtest/gtest.h>

#include <string>

#include "ScriptedConsole.h"
#include "console/DiagnosticCallbacks.h"
#include "tests/support/CaseNames.h"

namespace Tarvelin {
namespace {

using testing::ScriptedConsole;

// Drives the diagnostic's two console callbacks with a scripted console, which hands out prepared
// keys and collects the printed text. The message callback is checked for its prefix and line
// ends, the question callback for its return value, its echo and how far it reads. Input that runs
// out has a test of its own, as no key decides there.
TEST(DiagnosticMessages, ErrorsArePrefixedAndEveryMessageEndsItsLine) {
    ScriptedConsole io;
    MessageCallback message = consoleMessageCallback(io);
    message(false, "Board is running firmware version 1.9.22 ");
    message(true, "Index pulse not detected");
    message(false, "");
    message(false, "100% done");  // the text is an argument, never a format
    EXPECT_EQ(io.output,
              "Board is running firmware version 1.9.22 \n"
              "DIAGNOSTICS FAILED: Index pulse not detected\n"
              "\n"
              "100% done\n");
}

struct QuestionCase {
    bool isQuestion;
    std::string keys;
    bool answer;
    std::string output;
    // Only 0 or 1, as the test makes a single further read: 1 means the spare key was still there.
    size_t keysLeft;
};

class DiagnosticQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(DiagnosticQuestion, AnswersWithTheFirstKeyThatCounts) {
    const QuestionCase& c = GetParam();
    ScriptedConsole io(c.keys + "Y");  // a spare key shows that reading stopped
    QuestionCallback question = consoleQuestionCallback(io);
    EXPECT_EQ(question(c.isQuestion, "Is the motor spinning?"), c.answer);
    EXPECT_EQ(io.output, c.output);
    EXPECT_EQ(io.readKey() >= 0 ? 1u : 0u, c.keysLeft);
}

const std::string YesNo = "Is the motor spinning? [Y/N]: ";
const std::string EnterEsc = "Is the motor spinning? [Enter/ESC]: ";

// Both prompts take the same keys: Y or Enter for yes, N or ESC for no. In "q7 x\r" the first four
// keys leave no trace in the output, and the carriage return is echoed and answers yes. Letters
// are echoed in upper case.
INSTANTIATE_TEST_SUITE_P(
    Console, DiagnosticQuestion,
    ::testing::Values(QuestionCase{true, "Y", true, YesNo + "Y\n", 1}, QuestionCase{true, "y", true, YesNo + "Y\n", 1},
                      QuestionCase{true, "n", false, YesNo + "N\n", 1},
                      QuestionCase{true, "q7 x\r", true, YesNo + "\r\n", 1},
                      QuestionCase{true, "\x1b", false, YesNo + "\x1b\n", 1},
                      QuestionCase{false, "\n", true, EnterEsc + "\n\n", 1},
                      QuestionCase{false, "\x1b", false, EnterEsc + "\x1b\n", 1},
                      QuestionCase{false, "abcN", false, EnterEsc + "N\n", 1},
                      QuestionCase{false, "y", true, EnterEsc + "Y\n", 1}),
    [](const auto& info) {
        // GoogleTest wants unique names of letters, digits and underscores, while the keys include
        // control characters. The prefix separates the ESC cases of the two prompts.
        return std::string(info.param.isQuestion ? "YesNo_" : "EnterEsc_") + testing::keysName(info.param.keys);
    });

TEST(DiagnosticQuestionInput, EndOfInputAnswersNoInsteadOfWaiting) {
    // Neither z counts as an answer, so the callback reads on until the keys run out.
    ScriptedConsole io("zz");
    QuestionCallback question = consoleQuestionCallback(io);
    EXPECT_FALSE(question(true, "Is the motor spinning?"));
    EXPECT_EQ(io.output, YesNo + "\n");
}

}  // namespace
}  // namespace Tarvelin
