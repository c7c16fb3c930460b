// The signals the program handles, and the one guard that sets a thread's
// signal mask. The main thread holds the ending signals back and lets them
// in only while it waits, so that every wait of that thread ends at once
// when one comes, and none slips in between a check and the wait.
#pragma once

#include <pthread.h>

#include <csignal>
#include <span>
#include <vector>

namespace szamolas {

// Every signal whose default is to end the program, so that none ends it
// with the terminal left raw.
inline constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// Signals after which the program cannot go on. Every thread must take them:
// the kernel kills at once, with no handler, a thread that faults while it
// holds its fault back.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// Signals that only report a failed write, which the write's own error
// reports too: a closed pipe or socket (EPIPE) and a file at its size limit
// (EFBIG). Ignored, so that such a write fails and the program goes on.
inline constexpr int kWriteFailureSignals[] = {SIGPIPE, SIGXFSZ};

sigset_t signalSet(std::span<const int> signals);
// Every signal but these.
sigset_t allSignalsBut(std::span<const int> signals);

// Sets the calling thread's signal mask for as long as it lives, and puts
// the previous one back. `how` is SIG_BLOCK, SIG_UNBLOCK or SIG_SETMASK.
class ThreadSignalMask {
public:
    ThreadSignalMask(int how, const sigset_t& set) { pthread_sigmask(how, &set, &previous_); }
    ~ThreadSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    ThreadSignalMask(const ThreadSignalMask&) = delete;
    ThreadSignalMask& operator=(const ThreadSignalMask&) = delete;

    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_{};
};

// Gives `signals` the handler `handler` (or SIG_IGN) with `flags` for as
// long as it lives, and puts the handlers before it back.
class SignalHandlers {
public:
    SignalHandlers(std::span<const int> signals, void (*handler)(int), int flags = 0);
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

private:
    std::vector<int> signals_;
    std::vector<struct sigaction> saved_;
};

// Ignores the write-failure signals while it lives.
class WriteFailuresNotFatal {
private:
    const SignalHandlers ignored_{kWriteFailureSignals, SIG_IGN};
};

}  // namespace szamolas
