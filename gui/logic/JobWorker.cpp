#include "gui/logic/JobWorker.h"

namespace Tarvelin {

JobWorker::~JobWorker() {
    windowThread_.close();
    if (!thread_.joinable()) return;
    if (left_) thread_.detach();
    else thread_.join();
}

void JobWorker::start(std::function<void()> job, std::function<void()> ended) {
    if (thread_.joinable()) return;
    // Set before the thread exists, so that the window thread never sees a started job as idle.
    running_->store(true);
    thread_ = std::thread([keep = keep_, running = running_, windowThread = &windowThread_, job = std::move(job),
                           ended = std::move(ended)] {
        if (job) job();
        running->store(false);
        if (ended) windowThread->post(ended);
    });
}

}  // namespace Tarvelin
