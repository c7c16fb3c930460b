/*
 * Builds signal sets from lists of signal numbers, and swaps signal handlers in for the lifetime
 * of an object.
 */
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

// saved_ gets its full size before the loop, since sigaction writes each old action into its slot.
// The shared index pairs signals_[i] with saved_[i], which the destructor relies on.
SignalHandlers::SignalHandlers(std::span<const int> signals, void (*handler)(int), int flags)
    : signals_(signals.begin(), signals.end()), saved_(signals.size()) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = flags;
    for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &action, &saved_[i]);
}

SignalHandlers::~SignalHandlers() {
    for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &saved_[i], nullptr);
}

}  // namespace szamolas
