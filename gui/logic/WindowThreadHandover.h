#pragma once
// How a worker thread has the window thread do something, and waits for it. Windows belong
// to the window thread; a worker that wants a control changed or a question asked queues the
// call here and wakes the window thread (in the program: a call queued to the main loop),
// which runs the queued calls in order.
//
// The waiting worker holds only the answer's future: the promise travels inside the queued
// call. A call that is dropped unrun (the window side closed, or went away) therefore breaks
// its promise and the worker goes on without an answer instead of waiting for ever.
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

namespace Tarvelin {

class WindowThreadHandover {
public:
    // wake asks the window thread to call runPending soon. It is called on the worker's
    // thread, under the hand-over's lock, so it is never called once close has returned.
    explicit WindowThreadHandover(std::function<void()> wake);
    ~WindowThreadHandover();
    WindowThreadHandover(const WindowThreadHandover&) = delete;
    WindowThreadHandover& operator=(const WindowThreadHandover&) = delete;

    // Worker side. Runs work on the window thread and waits for its answer; nothing when the
    // call was dropped, or the hand-over closed while it ran.
    template <typename Answer>
    std::optional<Answer> call(std::function<Answer()> work);
    // The same for work without an answer: false when it was dropped.
    bool run(std::function<void()> work);
    // Queues work without waiting for it; false when the hand-over is closed.
    bool post(std::function<void()> work);

    // Window side. Runs what is queued, one call at a time (a call may run a modal loop, in
    // which the next wake-up finds the queue already taken care of).
    void runPending();
    // Drops every queued call and refuses new ones: waiting workers go on without answers.
    void close();
    bool closed() const;

private:
    bool enqueue(std::packaged_task<void()> task);

    std::function<void()> wake_;
    mutable std::mutex lock_;
    std::deque<std::packaged_task<void()>> pending_;
    bool closed_ = false;
};

template <typename Answer>
std::optional<Answer> WindowThreadHandover::call(std::function<Answer()> work) {
    std::packaged_task<Answer()> task(std::move(work));
    std::future<Answer> answer = task.get_future();
    if (!enqueue(std::packaged_task<void()>([task = std::move(task)]() mutable { task(); }))) return std::nullopt;
    try {
        // A close gives up on the call under way too (the window thread may never come back to
        // it: the display has gone while it ran).
        while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (closed()) return std::nullopt;
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // dropped unrun: the promise broke with it
    }
}

}  // namespace Tarvelin
