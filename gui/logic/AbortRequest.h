#pragma once
// The user's Abort, carried from the window thread to a running job. The job looks at the flag
// at each of its callbacks; while the job waits in a flux stream it would look only when the
// stream ends, so the job may also leave a stop action here (the link's stopStream, which is
// safe from any thread), which the request runs at once.
#include <atomic>
#include <functional>
#include <mutex>

namespace Tarvelin {

class AbortRequest {
public:
    // Window thread: sets the flag, then runs the stop action if one is in place.
    void request();
    bool requested() const { return requested_.load(); }

    // While it lives, a request also runs stop. Destroy it before what stop works on.
    class StopAction {
    public:
        StopAction(AbortRequest& owner, std::function<void()> stop);
        ~StopAction();
        StopAction(const StopAction&) = delete;
        StopAction& operator=(const StopAction&) = delete;

    private:
        AbortRequest& owner_;
    };

private:
    std::atomic<bool> requested_{false};
    std::mutex lock_;  // holds stop_ and the run of it, so it is never run after StopAction ends
    std::function<void()> stop_;
};

}  // namespace Tarvelin
