/*
 * Raises an atomic flag, then runs a mutex-guarded callback that StopAction installs when built
 * and clears when destroyed.
 */
#include "gui/logic/AbortRequest.h"

namespace Tarvelin {

void AbortRequest::request() {
    requested_.store(true);
    std::lock_guard<std::mutex> hold(lock_);
    // Runs under the lock, so stop_ must not end its own StopAction: the mutex is not recursive.
    if (stop_) stop_();
}

AbortRequest::StopAction::StopAction(AbortRequest& owner, std::function<void()> stop) : owner_(owner) {
    std::lock_guard<std::mutex> hold(owner_.lock_);
    owner_.stop_ = std::move(stop);
}

AbortRequest::StopAction::~StopAction() {
    std::lock_guard<std::mutex> hold(owner_.lock_);
    owner_.stop_ = nullptr;
}

}  // namespace Tarvelin
