#include "process/fatal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace szamolas {

namespace {

// A signal handler can reach nothing but this. The flags are lock-free
// atomics: the handler may run on a helper thread, and only an atomic store
// with release orders the prepared data before it for that thread.
struct FatalRestore {
    termios modes{};
    char bytes[256] = {};
    size_t length = 0;
    std::atomic<bool> modesArmed{false};
    std::atomic<bool> bytesArmed{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);
FatalRestore fatalRestore;

extern "C" void restoreAndDie(int signal) {
    const int savedErrno = errno;
    if (fatalRestore.bytesArmed.load(std::memory_order_acquire)) {
        const char* at = fatalRestore.bytes;
        size_t left = fatalRestore.length;
        while (left > 0) {
            const ssize_t written = write(STDOUT_FILENO, at, left);
            if (written <= 0) break;
            at += written;
            left -= static_cast<size_t>(written);
        }
    }
    if (fatalRestore.modesArmed.load(std::memory_order_acquire)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &fatalRestore.modes);
    }
    errno = savedErrno;
    // The handler was reset to the default on entry and the signal is not
    // held, so this ends the program as the signal would have.
    raise(signal);
}

// Big enough for the handler and the libc calls it makes.
constexpr size_t kAlternateStackSize = 64 * 1024;

}  // namespace

AlternateSignalStack::AlternateSignalStack()
    : stack_(std::max<size_t>(static_cast<size_t>(SIGSTKSZ), kAlternateStackSize)) {
    stack_t stack{};
    stack.ss_sp = stack_.data();
    stack.ss_size = stack_.size();
    set_ = sigaltstack(&stack, &saved_) == 0;
}

AlternateSignalStack::~AlternateSignalStack() {
    if (set_) sigaltstack(&saved_, nullptr);
}

FatalSignalHandlers::FatalSignalHandlers()
    : handlers_(kFatalSignals, restoreAndDie, SA_RESETHAND | SA_NODEFER | SA_ONSTACK) {}

void armFatalRestoreModes(const termios& modes) {
    fatalRestore.modes = modes;
    fatalRestore.modesArmed.store(true, std::memory_order_release);
}

void disarmFatalRestoreModes() {
    fatalRestore.modesArmed.store(false, std::memory_order_release);
}

bool armFatalRestoreBytes(std::string_view bytes) {
    if (bytes.size() > sizeof fatalRestore.bytes) return false;
    std::memcpy(fatalRestore.bytes, bytes.data(), bytes.size());
    fatalRestore.length = bytes.size();
    fatalRestore.bytesArmed.store(true, std::memory_order_release);
    return true;
}

void disarmFatalRestoreBytes() {
    fatalRestore.bytesArmed.store(false, std::memory_order_release);
}

}  // namespace szamolas
