#pragma once
// The worker thread of a modal dialog that runs a job: the job runs on it, and when the job
// returns the worker's last message, handed to the window thread without waiting, tells the
// dialog (which then ends itself, or lets itself be closed). The window thread never waits
// for the worker while the worker may be waiting on it: the join comes at destruction, after
// the hand-over is closed, which answers any call the worker may still be waiting on.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gui/logic/WindowThreadHandover.h"

namespace Tarvelin {

class JobWorker {
public:
    // keep: what the job's thread holds on to until it ends (the hand-over among it), so that
    // a job left to finish alone still has it.
    explicit JobWorker(WindowThreadHandover& windowThread, std::shared_ptr<void> keep = {})
        : windowThread_(windowThread), keep_(std::move(keep)) {}
    // Closes the hand-over, then joins the thread (unless the job was left).
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Starts job on a thread of its own (once). running is true while job runs; after it
    // returns, ended runs on the window thread.
    void start(std::function<void()> job, std::function<void()> ended);
    bool running() const { return running_->load(); }
    bool started() const { return thread_.joinable(); }
    // The destructor will not wait for the job: it finishes alone, after the hand-over is
    // closed, touching only what it owns and what keep holds.
    void leave() { left_ = true; }

private:
    WindowThreadHandover& windowThread_;
    std::shared_ptr<void> keep_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
    bool left_ = false;
    std::thread thread_;
};

}  // namespace Tarvelin
