#pragma once
// The worker thread of a modal dialog that runs a job: the job runs on it, and when the job
// returns the worker's last message, handed to the window thread without waiting, tells the
// dialog (which then ends itself, or lets itself be closed). The window thread never waits
// for the worker while the worker may be waiting on it: the join comes at destruction, after
// the hand-over is closed, which answers any call the worker may still be waiting on.
#include <atomic>
#include <functional>
#include <thread>

#include "gui/logic/WindowThreadHandover.h"

namespace Tarvelin {

class JobWorker {
public:
    explicit JobWorker(WindowThreadHandover& windowThread) : windowThread_(windowThread) {}
    // Closes the hand-over, then joins the thread.
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Starts job on a thread of its own (once). running is true while job runs; after it
    // returns, ended runs on the window thread.
    void start(std::function<void()> job, std::function<void()> ended);
    bool running() const { return running_.load(); }
    bool started() const { return thread_.joinable(); }

private:
    WindowThreadHandover& windowThread_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace Tarvelin
