// Stopping a flux capture from a second thread, at any moment of the stream, against the
// virtual board: the stream ends cleanly with the revolutions it brought, the link is ready at
// once, and a disk capture stopped that way ends as aborted with the sides captured before.
// Built and run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/WideText.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"
#include "transfer/FluxCapture.h"

namespace Tarvelin {
namespace {

using std::chrono::milliseconds;
using MFMSample = RotationExtractor::MFMSample;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

std::string bytesFromPc(const sim::VirtualBoard& board) {
    const std::vector<uint8_t> bytes = board.bytesFromPc();
    return std::string(bytes.begin(), bytes.end());
}

// Once started (at once, or when `go` turns true) and `delay` later, calls stopStream again and
// again, 1 ms apart, until told to finish.
class Stopper {
public:
    Stopper(ArduinoLink& link, milliseconds delay, const std::atomic<bool>* go = nullptr)
        : thread_([this, &link, delay, go] {
              while (!finish_ && go && !*go) std::this_thread::sleep_for(std::chrono::microseconds(200));
              const auto first = std::chrono::steady_clock::now() + delay;
              while (!finish_ && std::chrono::steady_clock::now() < first)
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              while (!finish_) {
                  link.stopStream();
                  std::this_thread::sleep_for(milliseconds(1));
              }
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

TEST(FluxStreamStop, CaptureEndsCleanlyWhereverTheStopLands) {
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
    ASSERT_TRUE(board.start(&error)) << error;
    ArduinoLink link;
    ASSERT_EQ(link.openPort(fromUtf8(board.devicePath()), true), LinkResult::Ok);
    ASSERT_EQ(link.enableReading(true, true), LinkResult::Ok);
    ASSERT_EQ(link.setDiskDensity(false), LinkResult::Ok);
    ASSERT_EQ(link.selectTrack(20), LinkResult::Ok);

    RotationExtractor extractor;
    std::vector<MFMSample> revolution(RotationExtractor::RevolutionRecords);
    int cutShort = 0, complete = 0;
    // From at once to long after the capture is over.
    for (int delay : {0, 1, 2, 3, 5, 8, 12, 20, 30, 50, 80, 10000}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        board.clearWireLog();
        RotationSignature signature;
        size_t revolutions = 0;
        LinkResult result;
        {
            Stopper stopper(link, milliseconds(delay));
            result = readFluxStream(link, extractor, revolution, signature, [&](std::span<const MFMSample>, size_t) {
                return ++revolutions < 3;
            });
            stopper.join();
        }
        EXPECT_EQ(result, LinkResult::Ok) << link.lastResultText();
        EXPECT_FALSE(link.streamRunning());
        EXPECT_LE(revolutions, 3u);
        (revolutions < 3 ? cutShort : complete)++;
        // Nothing of the stream is left for the next command, and one stop went out.
        EXPECT_EQ(link.checkForDisk(), LinkResult::Ok) << link.lastResultText();
        EXPECT_EQ(bytesFromPc(board), "{x^");
    }
    EXPECT_GT(cutShort, 0);
    EXPECT_GT(complete, 0);
}

TEST(FluxStreamStop, DiskCaptureStoppedFromAnotherThreadIsAborted) {
    char pattern[] = "/tmp/morvane-scpstop-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::filesystem::path dir = pattern, out = dir / "disk.scp";
    {
        sim::VirtualBoard board;
        std::string error;
        ASSERT_TRUE(board.loadScp(fixture("dd-random.scp"), &error)) << error;
        ASSERT_TRUE(board.start(&error)) << error;
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(fromUtf8(board.devicePath())));

        std::atomic<bool> secondCylinder{false};
        int sides = 0;
        ReadCoverage coverage;
        ReadDiskResult result;
        {
            Stopper stopper(imager.link(), milliseconds(2), &secondCylinder);
            result = imager.diskToSCP(
                out.wstring(), false, 80, 3,
                [&](int cylinder, DiskSurface, int, int, int, int, CallbackOperation operation) {
                    if (operation == CallbackOperation::ReadingCylinder) ++sides;
                    if (cylinder == 1) secondCylinder = true;
                    return WriteResponse::Continue;
                },
                &coverage);
            stopper.join();
        }
        EXPECT_EQ(result, ReadDiskResult::Aborted);
        EXPECT_FALSE(imager.link().streamRunning());
        // The side being streamed is left out; those before it are in the file.
        EXPECT_GE(sides, 3);
        EXPECT_EQ(coverage.tracksRead, sides - 1);
        EXPECT_TRUE(std::filesystem::exists(out));
        // One stop for each stream, the last one's from the other thread.
        const std::string all = bytesFromPc(board);
        const std::string sent = all.substr(std::min(all.find('{'), all.size()));  // the handshake has an "x" too
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '{'), sides);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 'x'), sides);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tarvelin
