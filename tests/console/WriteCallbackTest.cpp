// The console's write callback: progress lines and the verify question's keys.
#include <gtest/gtest.h>

#include <string>

#include "console/ConsoleWriteCallback.h"
#include "tests/support/CaseNames.h"

namespace Tarvelin {
namespace {

// Plays the terminal for the callback: readKey hands out the scripted keys in order, then -1 once
// they run out, and print gathers the text, so that a test can compare the entire output, padding
// included, as one string.
class KeysConsole : public ConsoleIO {
public:
    explicit KeysConsole(std::string keys) : keys_(std::move(keys)) {}
    void print(const std::string& text) override { output += text; }
    // The cast matters where char is signed: a key of 0xFF would otherwise come back as -1 and
    // look like input that has ended.
    int readKey() override { return next_ < keys_.size() ? static_cast<unsigned char>(keys_[next_++]) : -1; }
    std::string output;
    size_t keysRead() const { return next_; }

private:
    std::string keys_;
    size_t next_ = 0;
};

const std::string Question3Lower =
    "\nDisk write verify error on track 3, Lower side. [R]etry, [S]kip, [A]bort?" + std::string(35, ' ');
const std::string Progress3Lower = "\nWriting Track 3, Lower side" + std::string(5, ' ');

// With the third argument false there is nothing to ask: both calls must return Continue,
// whichever operation they report, without reading a key.
TEST(WriteCallback, ProgressLineNamesCylinderAndSide) {
    KeysConsole io("");
    WriteCallback callback = consoleWriteCallback(io);
    EXPECT_EQ(callback(3, DiskSurface::Lower, false, CallbackOperation::WritingCylinder), WriteResponse::Continue);
    EXPECT_EQ(callback(79, DiskSurface::Upper, false, CallbackOperation::VerifyingCylinder),
              WriteResponse::Continue);
    EXPECT_EQ(io.output, Progress3Lower + "\nWriting Track 79, Upper side     ");
    EXPECT_EQ(io.keysRead(), 0u);
}

struct KeyCase {
    std::string keys;
    WriteResponse answer;
    // One question is printed for each attempt to read a key, the attempt that finds the input
    // ended included. So "xI\r s" needs five (x, I, carriage return, space, s), and "q" needs two:
    // one that q fails to answer and one that meets -1.
    int questions;       // times the question was printed
    bool progressAfter;  // "S" prints the progress line for the same track
};

class WriteCallbackKeys : public ::testing::TestWithParam<KeyCase> {};

// The text is compared exactly, so the order counts too: all the questions come first and the
// progress line, printed on a skip, comes last.
TEST_P(WriteCallbackKeys, AnswerTheVerifyQuestion) {
    const KeyCase& c = GetParam();
    KeysConsole io(c.keys);
    WriteCallback callback = consoleWriteCallback(io);
    EXPECT_EQ(callback(3, DiskSurface::Lower, true, CallbackOperation::ReverifyingCylinder), c.answer);
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += Question3Lower;
    if (c.progressAfter) expected += Progress3Lower;
    EXPECT_EQ(io.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, WriteCallbackKeys,
                         ::testing::Values(KeyCase{"R", WriteResponse::Retry, 1, false},
                                           KeyCase{"r", WriteResponse::Retry, 1, false},
                                           KeyCase{"S", WriteResponse::Skip, 1, true},
                                           KeyCase{"s", WriteResponse::Skip, 1, true},
                                           KeyCase{"A", WriteResponse::Abort, 1, false},
                                           KeyCase{"a", WriteResponse::Abort, 1, false},
                                           KeyCase{"xI\r s", WriteResponse::Skip, 5, true},
                                           // Input that ends cannot answer: the job stops.
                                           KeyCase{"q", WriteResponse::Abort, 2, false}),
                         [](const auto& info) { return testing::keysName(info.param.keys); });

}  // namespace
}  // namespace Tarvelin
