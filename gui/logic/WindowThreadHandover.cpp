/*
 * Passes work from worker threads to the window thread through one queue, with a single mutex
 * guarding both the queue and the closed flag. The worker calls all go through enqueue, runPending
 * takes tasks out at the front, and close empties the queue for good.
 */
#include "gui/logic/WindowThreadHandover.h"

namespace Tarvelin {

WindowThreadHandover::WindowThreadHandover(std::function<void()> wake) : wake_(std::move(wake)) {}

WindowThreadHandover::~WindowThreadHandover() { close(); }

bool WindowThreadHandover::enqueue(std::packaged_task<void()> task) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) return false;  // task goes here, and with it the promise
    pending_.push_back(std::move(task));
    // Runs with lock_ held, and the mutex is not recursive: a wake_ that called runPending, post
    // or closed directly on this thread would deadlock, so it may only signal.
    if (wake_) wake_();
    return true;
}

bool WindowThreadHandover::run(std::function<void()> work) {
    return call<bool>([work = std::move(work)] {
               work();
               return true;
           })
        .has_value();
}

bool WindowThreadHandover::post(std::function<void()> work) {
    return enqueue(std::packaged_task<void()>(std::move(work)));
}

void WindowThreadHandover::runPending() {
    for (;;) {
        std::packaged_task<void()> next;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (pending_.empty()) return;
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        // Run outside the lock, so the work may post more calls or enter runPending again. An
        // exception it throws is kept in the task's future and does not reach this loop.
        next();
    }
}

void WindowThreadHandover::close() {
    std::deque<std::packaged_task<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        dropped.swap(pending_);
    }
    // dropped goes out of scope here, outside the lock: the waiting workers wake up.
}

bool WindowThreadHandover::closed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}

}  // namespace Tarvelin
