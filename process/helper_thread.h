// A thread for work that may get stuck outside the program: in the kernel
// (a file locked for ever, a share that does not answer) or in a library (a
// sound server that never replies). It takes no signal but its own faults,
// which it handles on a signal stack of its own, so the ending signals stay
// with the main thread's waits and a write to a closed pipe fails with
// EPIPE. Its owner waits for it with a bound, and leaves it behind when it
// is stuck: what the body uses must be shared with it, never borrowed.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <thread>

#include "console/durations.h"

namespace szamolas {

class HelperThread {
public:
    // Lets the owner's wait know that something changed; safe from the body.
    class News {
    public:
        void tell() const;

    private:
        friend class HelperThread;
        struct State;
        explicit News(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    using Body = std::function<void(const News&)>;

    // Starts the body at once. Throws std::system_error when no thread or
    // event can be had.
    explicit HelperThread(Body body);
    // A body still running is left behind at once; use finish() to wait.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Blocks in the kernel until the body tells news or returns, for at most
    // `bound`. With `waitMask`, that is the thread's signal mask while it
    // waits, so that a signal it lets in ends the wait early: then false
    // (as on any failure of the wait).
    // The caller checks for itself what the news was.
    bool awaitNews(Seconds bound, const sigset_t* waitMask = nullptr) const;

    // Waits at most `bound` for the body to return, and joins it; a body
    // that has not returned by then is left behind. True when joined.
    bool finish(Seconds bound);

private:
    bool ended() const;

    News news_;
    std::thread thread_;
};

}  // namespace szamolas
