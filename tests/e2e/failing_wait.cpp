// Preloaded into the program by a test: once the file named in
// SZAMOLAS_TEST_FAIL_WAITS exists, every ppoll fails with ENOMEM, as the
// kernel's own wait can.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    using Real = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ppoll"));
    const char* trigger = std::getenv("SZAMOLAS_TEST_FAIL_WAITS");
    if (trigger != nullptr && access(trigger, F_OK) == 0) {
        errno = ENOMEM;
        return -1;
    }
    return real(fds, count, timeout, mask);
}
