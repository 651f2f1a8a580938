// Stopping a running stream from a second thread, as the dialog program's Abort does, while
// the high-density track read takes the stream from the virtual board. Built and run under
// ThreadSanitizer too: the stop shares the link with the reading thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/TrackGeometry.h"
#include "base/WideText.h"
#include "board/ArduinoLink.h"
#include "sim/VirtualBoard.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

using std::chrono::milliseconds;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

std::string bytesFromPc(const sim::VirtualBoard& board) {
    const std::vector<uint8_t> bytes = board.bytesFromPc();
    return std::string(bytes.begin(), bytes.end());
}

// Calls stopStream from its own thread: first after `delay` (unless told to finish sooner),
// then again and again with gaps of 0 to 3 ms until told to finish, and a few times more.
class Stopper {
public:
    Stopper(ArduinoLink& link, milliseconds delay, uint32_t seed)
        : thread_([this, &link, delay, seed] {
              std::mt19937 random(seed);
              const auto first = std::chrono::steady_clock::now() + delay;
              while (!finish_ && std::chrono::steady_clock::now() < first)
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              do {
                  link.stopStream();
                  std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
              } while (!finish_);
              for (int i = 0; i < 5; ++i) link.stopStream();
          }) {}
    ~Stopper() { join(); }
    void join() {
        finish_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> finish_{false};
    std::thread thread_;
};

class StreamStop : public ::testing::Test {
protected:
    void SetUp() override {
        // At the real line rate a whole track takes about 150 ms, so the stops below land
        // before, in and after the stream.
        sim::BoardConfig config;
        config.realtime = true;
        board = std::make_unique<sim::VirtualBoard>(config);
        std::string error;
        ASSERT_TRUE(board->loadAdf(fixture("hd-random.adf"), &error)) << error;
        ASSERT_TRUE(board->start(&error)) << error;
        port = fromUtf8(board->devicePath());
    }

    std::unique_ptr<sim::VirtualBoard> board;
    std::wstring port;
    ArduinoLink link;
};

TEST_F(StreamStop, ReadEndsCleanlyWhereverTheStopFromAnotherThreadLands) {
    {
        // Before any stream, and while the port opens: nothing to stop, nothing sent.
        Stopper early(link, milliseconds(0), 1);
        ASSERT_EQ(link.openPort(port, true), LinkResult::Ok) << link.lastResultText();
    }
    ASSERT_EQ(link.enableReading(true, true), LinkResult::Ok);
    ASSERT_EQ(link.setDiskDensity(true), LinkResult::Ok);
    ASSERT_EQ(link.selectTrack(40), LinkResult::Ok);
    ASSERT_EQ(link.selectSurface(DiskSurface::Lower), LinkResult::Ok);

    constexpr int Rounds = 24;
    int cutShort = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        board->clearWireLog();
        std::vector<uint8_t> track(HdTrackBytes, 0xEE);
        // From at once to well after a whole track has come in, 10 ms apart.
        const milliseconds delay(round * 10);
        LinkResult result;
        {
            Stopper stopper(link, delay, 100 + uint32_t(round));
            result = readCurrentTrack(link, track, 0);
            stopper.join();
        }
        EXPECT_EQ(result, LinkResult::Ok) << link.lastResultText();
        EXPECT_EQ(link.lastCommand(), LinkCommand::ReadTrackStream);
        EXPECT_FALSE(link.streamRunning());
        // Every received code brings a 1 bit, so a zero tail is the part a stop left unread.
        if (track.back() == 0 && track[track.size() - 2] == 0) ++cutShort;

        // The link is ready for the next command at once: nothing of the stream is left.
        EXPECT_EQ(link.checkForDisk(), LinkResult::Ok) << link.lastResultText();
        // One stop for the stream, however many times it was asked for.
        EXPECT_EQ(bytesFromPc(*board), "{x^");
    }
    EXPECT_GT(cutShort, 0) << "some stops came in the middle of the stream";
    EXPECT_LT(cutShort, Rounds) << "some reads took the whole track";

    // And after the link is closed.
    link.closePort();
    Stopper late(link, milliseconds(0), 7);
    std::this_thread::sleep_for(milliseconds(20));
    late.join();
    EXPECT_FALSE(link.streamRunning());
}

}  // namespace
}  // namespace Tarvelin
