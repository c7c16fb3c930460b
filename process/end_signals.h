// The signals that end the program. The main thread holds them back and lets
// them in only while it waits, so that every wait of that thread ends at once
// when one comes, and none slips in between a check and the wait.
#pragma once

#include <pthread.h>

#include <csignal>

namespace szamolas {

// Every signal whose default is to end the program, so that none ends it
// with the terminal left raw.
inline constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// Signals after which the program cannot go on. Every thread must take them:
// the kernel kills at once, with no handler, a thread that faults while it
// holds its fault back.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
                                        SIGABRT, SIGSYS, SIGTRAP, SIGXFSZ};

// Held while a helper thread is made, which inherits it: the thread takes
// no signal but its own faults. The ending signals stay with the main
// thread's waits and a write to a closed pipe fails with EPIPE; a fault must
// still run the handler that gives the terminal back, since the kernel kills
// at once, with no handler, a thread that holds its fault back.
class HelperThreadSignals {
public:
    HelperThreadSignals() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int signal : kFatalSignals) sigdelset(&blocked, signal);
        pthread_sigmask(SIG_SETMASK, &blocked, &saved_);
    }
    ~HelperThreadSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    HelperThreadSignals(const HelperThreadSignals&) = delete;
    HelperThreadSignals& operator=(const HelperThreadSignals&) = delete;

private:
    sigset_t saved_{};
};

}  // namespace szamolas
