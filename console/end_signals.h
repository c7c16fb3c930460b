// The signals that end the program. The main thread holds them back and lets
// them in only while it waits, so that every wait of that thread ends at once
// when one comes, and none slips in between a check and the wait.
#pragma once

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

}  // namespace szamolas
