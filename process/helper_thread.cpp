/*
 * Runs a body on its own thread and lets the owner wait for it with a bound. Both sides share one
 * counted state, an eventfd and an ended flag: the thread writes to the event, awaitNews polls and
 * drains it, and finish repeats that wait until the flag is set. A thread that outlasts the bound
 * is detached and keeps the state alive through its own copy of the pointer.
 */
#include "process/helper_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "process/end_signals.h"
#include "process/fatal_restore.h"

namespace szamolas {

// What the owner and the thread share; it lives as long as either.
struct HelperThread::News::State {
    State() : event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (event < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    ~State() { ::close(event); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const int event;  // a counter, so that no news is lost
    std::atomic<bool> ended{false};
};

void HelperThread::News::tell() const {
    const std::uint64_t one = 1;
    // A failed write on a full counter loses nothing: the counter is then above zero, so the next
    // poll still wakes.
    [[maybe_unused]] const ssize_t ignored = ::write(state_->event, &one, sizeof one);
}

namespace {

// A negative time becomes zero; 1.25 s becomes 1 s and 250000000 ns.
timespec timespecOf(Seconds left) {
    const double seconds = std::max(0.0, left.count());
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>((seconds - static_cast<double>(time.tv_sec)) * 1e9);
    return time;
}

}  // namespace

HelperThread::HelperThread(Body body) : news_(std::make_shared<News::State>()) {
    // The thread inherits the mask in force while it is made.
    const ThreadSignalMask onlyFaults(SIG_SETMASK, allSignalsBut(kFatalSignals));
    thread_ = std::thread([news = news_, body = std::move(body)] {
        {
            const AlternateSignalStack stack;
            body(news);
        }
        // Set before the last tell, so that an owner woken by it finds the flag and does not wait
        // again.
        news.state_->ended.store(true);
        news.tell();
    });
}

HelperThread::~HelperThread() {
    if (thread_.joinable()) finish(Seconds::zero());
}

bool HelperThread::ended() const {
    return news_.state_->ended.load();
}

bool HelperThread::awaitNews(Seconds bound, const sigset_t* waitMask) const {
    pollfd event{news_.state_->event, POLLIN, 0};
    const timespec timeout = timespecOf(bound);
    const int ready = ::ppoll(&event, 1, &timeout, waitMask);
    if (ready < 0) return false;
    // One read resets the counter, so several tells can end a single wait. A time-out skips the
    // read and returns true as well.
    if (ready > 0) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t ignored = ::read(event.fd, &count, sizeof count);
    }
    return true;
}

bool HelperThread::finish(Seconds bound) {
    if (!thread_.joinable()) return true;
    // The deadline is fixed once, so news from a running body wakes the loop without extending the
    // bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!ended()) {
        const Seconds left = deadline - std::chrono::steady_clock::now();
        if (left <= Seconds::zero()) {
            thread_.detach();
            return false;
        }
        awaitNews(left);
    }
    thread_.join();
    return true;
}

}  // namespace szamolas
