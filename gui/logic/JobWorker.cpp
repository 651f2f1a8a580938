#include "gui/logic/JobWorker.h"

namespace Tarvelin {

JobWorker::~JobWorker() {
    windowThread_.close();
    if (thread_.joinable()) thread_.join();
}

void JobWorker::start(std::function<void()> job, std::function<void()> ended) {
    if (thread_.joinable()) return;
    // Set before the thread exists, so that the window thread never sees a started job as idle.
    running_.store(true);
    thread_ = std::thread([this, job = std::move(job), ended = std::move(ended)] {
        if (job) job();
        running_.store(false);
        if (ended) windowThread_.post(ended);
    });
}

}  // namespace Tarvelin
