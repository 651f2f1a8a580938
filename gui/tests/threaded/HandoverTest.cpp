// The worker/window hand-over on two real threads: the test's main thread plays the window
// thread. Built for ThreadSanitizer too (the "threaded" tests), so every shared touch between
// worker and window must be ordered by the hand-over itself.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/WideText.h"
#include "gui/logic/AbortRequest.h"
#include "gui/logic/DiskJobs.h"
#include "gui/logic/JobWorker.h"
#include "gui/logic/WindowThreadHandover.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;
using namespace std::chrono_literals;

// The window thread's loop: sleeps until woken, then runs what was handed over.
class WindowLoop {
public:
    // The flag is set under the lock and stays set until the loop takes it, so a wake-up that
    // comes while the loop is busy elsewhere is not lost.
    void wake() {
        std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
        signal_.notify_one();
    }
    // Runs the hand-over's calls (and between them, step) until done() holds.
    bool runUntil(WindowThreadHandover& handover, const std::function<bool()>& done, const std::function<void()>& step = {},
                  std::chrono::seconds limit = 60s) {
        // A hand-over that gets stuck ends in false after the limit instead of hanging the test.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            {
                std::unique_lock<std::mutex> hold(lock_);
                // The 10 ms limit matters: done() can become true without a wake-up, as when a
                // worker sets its flag after its last call.
                signal_.wait_for(hold, 10ms, [this] { return woken_; });
                woken_ = false;
            }
            // Runs with the lock released, because a worker's wake() needs it while these calls
            // are running.
            handover.runPending();
            if (step) step();
        }
        return true;
    }

private:
    // Guards woken_ alone; what the calls touch is ordered by the hand-over.
    std::mutex lock_;
    std::condition_variable signal_;
    bool woken_ = false;
};

// The worker makes 2000 calls that each return a number, then one without an answer. The vectors
// and the thread flag are plain variables on purpose: only the hand-over orders the access to
// them.
TEST(WindowThreadHandover, CallsRunOnTheWindowThreadInOrderWithTheirAnswers) {
    WindowLoop loop;
    WindowThreadHandover handover([&] { loop.wake(); });
    const std::thread::id windowThread = std::this_thread::get_id();
    std::vector<int> seenByWindow;  // touched by the window thread only
    // The worker sets this outside the hand-over, so it has to be atomic.
    std::atomic<bool> done{false};
    std::vector<int> answers;
    bool allOnWindowThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            // Waits for the window thread's answer, so i = 5 is pushed and 15 returned before i =
            // 6 is queued.
            const std::optional<int> answer = handover.call<int>([&, i] {
                allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
                seenByWindow.push_back(i);
                return i * 3;
            });
            // A refused call would show as -1, which no i * 3 can equal.
            answers.push_back(answer.value_or(-1));
        }
        // The closing mark makes 2001 entries and must be the last of them.
        EXPECT_TRUE(handover.run([&] { seenByWindow.push_back(-1); }));
        done = true;
    });
    EXPECT_TRUE(loop.runUntil(handover, [&] { return done.load(); }));
    // After the join the answers can be read here without a lock.
    worker.join();
    ASSERT_EQ(answers.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(answers[size_t(i)], i * 3);
    ASSERT_EQ(seenByWindow.size(), 2001u);
    EXPECT_EQ(seenByWindow.back(), -1);
    EXPECT_TRUE(allOnWindowThread);
}

// This thread never runs the pending calls, so only close() can release the worker; it must then
// get an empty answer, and its later calls must be refused.
TEST(WindowThreadHandover, ClosingAnswersAWaitingWorkerAndRefusesWhatComesAfter) {
    std::atomic<int> wakes{0};
    WindowThreadHandover handover([&] { ++wakes; });
    std::atomic<bool> ran{false};
    // Starts with a value, as the two flags below start true, so that the expected results can
    // only come from the hand-over.
    std::optional<int> answer = 7;
    bool laterRun = true, laterPost = true;
    std::thread worker([&] {
        answer = handover.call<int>([&] {
            ran = true;
            return 1;
        });
        laterRun = handover.run([&] { ran = true; });
        laterPost = handover.post([&] { ran = true; });
    });
    // The call is queued (the wake-up came), but the window thread never gets to it.
    while (wakes == 0) std::this_thread::sleep_for(1ms);
    handover.close();
    worker.join();
    EXPECT_FALSE(answer.has_value());
    EXPECT_FALSE(laterRun);
    EXPECT_FALSE(laterPost);
    EXPECT_FALSE(ran);
    EXPECT_EQ(wakes, 1);  // nothing is woken once closed
    EXPECT_TRUE(handover.closed());
}

TEST(JobWorker, TheLastMessageRunsOnTheWindowThreadOnceTheJobHasReturned) {
    WindowLoop loop;
    WindowThreadHandover handover([&] { loop.wake(); });
    // Held by pointer so that it can be destroyed explicitly at the end, while the hand-over and
    // the loop still exist.
    auto worker = std::make_unique<JobWorker>(handover);
    int shownByJob = 0;  // window thread only
    bool ended = false;
    bool runningAtEnd = true;
    EXPECT_FALSE(worker->started());
    // The first function is the job, run on the worker's thread; the second is the last message,
    // run by the loop on this thread. That is why ended can be a plain bool.
    worker->start(
        [&] {
            for (int i = 0; i < 50; ++i) handover.run([&] { ++shownByJob; });
        },
        [&] {
            ended = true;
            runningAtEnd = worker->running();
        });
    EXPECT_TRUE(worker->started());
    EXPECT_TRUE(loop.runUntil(handover, [&] { return ended; }));
    EXPECT_EQ(shownByJob, 50);
    // It started as true, so false here shows that the job had already returned when the last
    // message ran.
    EXPECT_FALSE(runningAtEnd);
    worker.reset();
}

// The destructor has to close the hand-over before it joins: the job sits in a call that nobody
// will run, and joining first would wait for it forever.
TEST(JobWorker, DestroyedWhileTheJobWaitsOnTheWindowItStillEnds) {
    WindowThreadHandover handover([] {});  // a window thread that never comes
    std::atomic<bool> answered{true};
    std::atomic<bool> waiting{false};
    {
        JobWorker worker(handover);
        worker.start(
            [&] {
                waiting = true;
                answered = handover.call<bool>([] { return true; }).has_value();
            },
            [] {});
        while (!waiting) std::this_thread::sleep_for(1ms);
        // The flag is set just before the call, so this gives the job time to get into it. Should
        // it be later still, the closed hand-over refuses the call and the result is the same.
        std::this_thread::sleep_for(5ms);
    }  // closes the hand-over, then joins: must not hang
    EXPECT_FALSE(answered);
}

// One thread keeps putting stop actions in place and taking them away while the other keeps
// requesting. An action that ran after its removal would touch a freed int, which ThreadSanitizer
// can report.
TEST(AbortRequest, TheStopActionRunsOnRequestOnlyWhileItLives) {
    AbortRequest abort;
    std::atomic<bool> finished{false};
    std::atomic<int> stops{0};
    std::thread job([&] {
        for (int i = 0; i < 2000; ++i) {
            auto target = std::make_unique<int>(0);  // what a stop works on, gone with the action
            // Declared after target, so it is destroyed before it: the action is out of place by
            // the time the int is freed. The other order would leave a moment with a dangling
            // pointer.
            AbortRequest::StopAction action(abort, [&stops, raw = target.get()] {
                ++*raw;
                ++stops;
            });
            // Gives the requesting thread a chance to catch the action in place.
            std::this_thread::yield();
        }
        finished = true;
    });
    while (!finished) abort.request();
    job.join();
    EXPECT_TRUE(abort.requested());
    const int before = stops;
    abort.request();  // no action in place: nothing runs
    EXPECT_EQ(stops, before);
}

// A disk job's windows on the window thread: every call goes through the hand-over.
class HandedOverWindows : public JobWindows {
public:
    // Both are kept by reference and must outlive the job that uses these windows.
    HandedOverWindows(WindowThreadHandover& handover, AbortRequest& abort) : handover_(handover), abort_(abort) {}

    // Filled in before the worker starts, then read on the window thread.
    ReadJobChoices choices;
    // Window thread only.
    std::vector<TrackProgress> tracks;
    std::vector<MessageBoxText> messages;
    std::vector<CompletionKind> completions;
    std::vector<SectorMap> maps;

    ReadJobChoices readChoices() override { return handover_.call<ReadJobChoices>([this] { return choices; }).value_or(ReadJobChoices{}); }
    WriteJobChoices writeChoices() override { return {}; }
    WriteOptions writeOptions() override { return {}; }
    void setStatus(const std::wstring&) override { handover_.run([] {}); }
    void setProgressRange(int) override { handover_.run([] {}); }
    void showTrack(const TrackProgress& progress) override {
        handover_.run([this, &progress] { tracks.push_back(progress); });
    }
    bool abortRequested() override { return abort_.requested() || handover_.closed(); }
    void showMessage(const MessageBoxText& box) override {
        handover_.run([this, &box] { messages.push_back(box); });
    }
    MessageAnswer ask(const MessageBoxText&) override { return MessageAnswer::Abort; }
    void reportPortInUse() override { handover_.run([] {}); }
    void showSectorMap(const SectorMap& map) override {
        handover_.run([this, &map] { maps.push_back(map); });  // read on the window thread
    }
    void showDamagedFiles(const std::vector<std::string>&) override { handover_.run([] {}); }
    void showCompletion(CompletionKind kind, const std::wstring&) override {
        handover_.run([this, kind] { completions.push_back(kind); });
    }

private:
    WindowThreadHandover& handover_;
    AbortRequest& abort_;
};

TEST(HandedOverJob, AReadAbortedFromTheWindowThreadStopsAtTheNextCallbackAndEndsWithThePartialPicture) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.loadScp(std::string(MORVANE_FIXTURES_DIR) + "/dd-random.scp"));
    ASSERT_TRUE(board.start());
    char pattern[] = "/tmp/morvane-gui-handover-XXXXXX";
    const std::string folder = mkdtemp(pattern);

    WindowLoop loop;
    WindowThreadHandover handover([&] { loop.wake(); });
    AbortRequest abort;
    HandedOverWindows windows(handover, abort);
    windows.choices.port = fromUtf8(board.devicePath());
    windows.choices.diskType = 1;
    windows.choices.fileName = fromUtf8(folder + "/disk.adf");
    std::atomic<bool> upgradeNoteShown{false};
    bool ended = false;
    size_t tracksAtAbort = 0;
    {
        JobWorker worker(handover);
        worker.start([&] { runReadJob(windows, upgradeNoteShown, abort); }, [&] { ended = true; });
        EXPECT_TRUE(loop.runUntil(handover, [&] { return ended; }, [&] {
            if (!abort.requested() && windows.tracks.size() >= 8) {
                tracksAtAbort = windows.tracks.size();
                abort.request();
            }
        }));
    }
    EXPECT_GE(tracksAtAbort, 8u);
    EXPECT_LE(windows.tracks.size(), tracksAtAbort + 1);  // a report on its way still lands
    EXPECT_GE(windows.maps.size(), 4u);  // the map followed the tracks read
    EXPECT_TRUE(windows.messages.empty());
    // The tracks read are kept, and the picture that says so is shown from the window thread.
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    std::remove((folder + "/disk.adf").c_str());
    std::remove(folder.c_str());
}

}  // namespace
