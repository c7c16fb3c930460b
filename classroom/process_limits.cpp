#include "classroom/process_limits.h"

#include <algorithm>

namespace szamolas {

namespace {

// The listener's own descriptors: the standard three, the listening socket,
// a connection and a socketpair while it forks, and some to spare.
constexpr rlim_t kListenerFiles = 32;
// The user's processes that are not the server's: a login, an editor, ...
constexpr rlim_t kOtherProcesses = 64;
// Never fewer than this many page loads at once, whatever the limits.
constexpr size_t kFewestPending = 8;

rlim_t raised(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return RLIM_INFINITY;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(resource, &limit) != 0) getrlimit(resource, &limit);
    }
    return limit.rlim_cur;
}

// How many children the limit leaves room for, beyond what others take,
// when each child takes `each`.
size_t childrenWithin(rlim_t limit, rlim_t others, size_t each = 1) {
    if (limit == RLIM_INFINITY) return SIZE_MAX;
    return limit > others ? static_cast<size_t>(limit - others) / each : 0;
}

}  // namespace

ProcessLimits raiseProcessLimits() {
    return {raised(RLIMIT_NOFILE), raised(RLIMIT_NPROC)};
}

AdmissionLimits fitAdmission(const AdmissionLimits& wanted, const ProcessLimits& limits,
                             size_t tasksPerChild) {
    const size_t children =
        std::min(childrenWithin(limits.openFiles, kListenerFiles),
                 childrenWithin(limits.processes, kOtherProcesses, tasksPerChild));
    if (children >= wanted.sessions + wanted.pending) return wanted;
    AdmissionLimits fitted = wanted;
    fitted.pending = std::min(wanted.pending, std::max(kFewestPending, children / 4));
    fitted.sessions =
        std::min(wanted.sessions, children > fitted.pending ? children - fitted.pending : 0);
    fitted.perAddress = std::min(wanted.perAddress, fitted.pending);
    return fitted;
}

}  // namespace szamolas
