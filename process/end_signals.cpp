#include "process/end_signals.h"

#include <algorithm>

namespace szamolas {

sigset_t signalSet(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals) sigaddset(&set, signal);
    return set;
}

sigset_t allSignalsBut(std::span<const int> signals) {
    sigset_t set;
    sigfillset(&set);
    for (const int signal : signals) sigdelset(&set, signal);
    return set;
}

WriteFailuresNotFatal::WriteFailuresNotFatal() {
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    for (size_t i = 0; i < std::size(kWriteFailureSignals); ++i) {
        sigaction(kWriteFailureSignals[i], &ignore, &saved_[i]);
    }
}

WriteFailuresNotFatal::~WriteFailuresNotFatal() {
    for (size_t i = 0; i < std::size(kWriteFailureSignals); ++i) {
        sigaction(kWriteFailureSignals[i], &saved_[i], nullptr);
    }
}

}  // namespace szamolas
