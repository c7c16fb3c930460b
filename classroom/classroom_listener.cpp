#include "classroom/classroom_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "classroom/progress_message.h"
#include "classroom/seat_request.h"
#include "process/end_signals.h"

namespace szamolas {

namespace {

// The handlers only note the signal; the listener's one wait acts on it.
std::atomic<int> pendingEndSignal{0};
std::atomic<bool> pendingChildEnd{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void noteListenerEndSignal(int signal) {
    pendingEndSignal.store(signal);
}
extern "C" void noteListenerChildEnd(int) {
    pendingChildEnd.store(true);
}

// How long the sessions get to end by themselves once the server ends: their
// finished runs are already recorded, and they end within a second.
constexpr std::chrono::milliseconds kSessionGrace{800};
// After a failed accept for want of descriptors or memory, the listener
// waits this long before trying again, rather than spinning on the queue.
constexpr std::chrono::milliseconds kAcceptPause{100};

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

timespec timespecOf(std::chrono::nanoseconds length) {
    const auto clipped = std::max(length, std::chrono::nanoseconds::zero());
    return timespec{static_cast<time_t>(clipped.count() / 1000000000),
                    static_cast<long>(clipped.count() % 1000000000)};
}

// The ending signals and SIGCHLD are held back except in the listener's
// wait, so that none slips in between a check and the wait.
class ListenerSignals {
public:
    ListenerSignals() {
        pendingEndSignal.store(0);
        pendingChildEnd.store(false);
        waitMask_ = held_.previous();
        for (const int signal : kEndSignals) sigdelset(&waitMask_, signal);
        sigdelset(&waitMask_, SIGCHLD);
    }
    ListenerSignals(const ListenerSignals&) = delete;
    ListenerSignals& operator=(const ListenerSignals&) = delete;

    const sigset_t& waitMask() const { return waitMask_; }

private:
    static sigset_t heldSignals() {
        sigset_t held = signalSet(kEndSignals);
        sigaddset(&held, SIGCHLD);
        return held;
    }

    const ThreadSignalMask held_{SIG_BLOCK, heldSignals()};
    const SignalHandlers endHandlers_{kEndSignals, noteListenerEndSignal};
    const SignalHandlers childHandler_{std::array{SIGCHLD}, noteListenerChildEnd, SA_NOCLDSTOP};
    sigset_t waitMask_{};
};

// A forked session starts as a plain process: every signal at its default
// and let in, but for the write failures, which the listener ignores too
// (a page gone, a record at its size limit, show as failed writes).
void resetSignalsInChild() {
    struct sigaction fallback {};
    sigemptyset(&fallback.sa_mask);
    fallback.sa_handler = SIG_DFL;
    for (const int signal : kEndSignals) sigaction(signal, &fallback, nullptr);
    sigaction(SIGCHLD, &fallback, nullptr);
    const sigset_t none = signalSet({});
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Keeps only the standard three, `connection` as 3 and `channel` as 4.
void keepOnlyDescriptors(int connection, int channel) {
    if (channel == 3) channel = fcntl(channel, F_DUPFD_CLOEXEC, 5);
    if (connection != 3) dup3(connection, 3, O_CLOEXEC);
    if (channel != 4) dup3(channel, 4, O_CLOEXEC);
    close_range(5, ~0U, 0);
}

// A forked child never unwinds into the listener's code: what it throws
// ends it, said in one line.
int handledInChild(const ConnectionHandler& handle) {
    try {
        return handle(3, 4);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
    } catch (...) {
    }
    return 1;
}

std::string shownHost(const ServeAddress& address) {
    return address.ipv6 ? "[" + address.host + "]" : address.host;
}

}  // namespace

ClassroomListener::ClassroomListener(const ServeAddress& address, const AdmissionLimits& limits)
    : ipv6_(address.ipv6), admission_(limits) {
    fd_ = socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw systemError("socket");
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6_) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.port);
        inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr);
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.port);
        inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr);
        length = sizeof *v4;
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        const auto error = systemError("bind");
        close(fd_);
        throw error;
    }
    if (listen(fd_, SOMAXCONN) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        const auto error = systemError("listen");
        close(fd_);
        throw error;
    }
    const std::uint16_t port = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    base_ = "http://" + shownHost(address) + ":" + std::to_string(port);
}

ClassroomListener::~ClassroomListener() {
    for (const Child& child : children_) {
        if (child.channel >= 0) close(child.channel);
    }
    close(fd_);
}

int ClassroomListener::run(const ConnectionHandler& handle, ChildChannels& channels) {
    channels_ = &channels;
    const ListenerSignals signals;
    try {
        serveUntilEndSignal(handle, signals.waitMask());
    } catch (...) {
        // No session outlives its listener, whatever ended it.
        endSessions();
        throw;
    }
    endSessions();
    return pendingEndSignal.load();
}

void ClassroomListener::serveUntilEndSignal(const ConnectionHandler& handle,
                                            const sigset_t& waitMask) {
    std::optional<std::chrono::steady_clock::time_point> acceptPausedUntil;
    std::vector<pollfd> waits;
    while (pendingEndSignal.load() == 0) {
        if (pendingChildEnd.exchange(false)) reap();
        channels_->beforeWait(
            [this](ChildId id, std::string_view message) { return sendToChild(id, message); });
        const auto now = std::chrono::steady_clock::now();
        if (acceptPausedUntil && now >= *acceptPausedUntil) acceptPausedUntil.reset();
        waits.clear();
        const bool accepting = !acceptPausedUntil && admission_.acceptsMore();
        waits.push_back({accepting ? fd_ : -1, POLLIN, 0});
        for (const Child& child : children_) waits.push_back({child.channel, POLLIN, 0});
        const timespec pause = timespecOf(acceptPausedUntil ? *acceptPausedUntil - now
                                                            : std::chrono::nanoseconds::zero());
        const int ready =
            ppoll(waits.data(), waits.size(), acceptPausedUntil ? &pause : nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal, acted on above
            throw systemError("ppoll");
        }
        if ((waits[0].revents & POLLIN) != 0) {
            if (!acceptWaiting(handle)) {
                acceptPausedUntil = std::chrono::steady_clock::now() + kAcceptPause;
            }
        }
        // A child started above has no wait of its own yet.
        for (size_t i = 1; i < waits.size(); ++i) {
            if (waits[i].revents != 0) readChannel(children_[i - 1]);
        }
    }
}

bool ClassroomListener::acceptWaiting(const ConnectionHandler& handle) {
    while (admission_.acceptsMore()) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int connection =
            accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection >= 0) {
            admit(connection, peer, handle);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        std::fprintf(stderr, "szamolas: accept: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

void ClassroomListener::admit(int connection, const sockaddr_storage& address,
                              const ConnectionHandler& handle) {
    const PeerAddress peer(address);
    if (!admission_.mayStart(peer)) {
        close(connection);
        sayRefusal(peer.shown(), "túl sok kapcsolat erről a címről (egyszerre " +
                                     std::to_string(admission_.limits().perAddress) + "); bontva");
        return;
    }
    const pid_t pid = startChild(connection, handle);
    if (pid > 0) admission_.started(pid, peer);
}

void ClassroomListener::answerSeatRequest(const Child& child) {
    const bool given = admission_.takeSeat(child.pid);
    const char answer = given ? kSeatGiven : kClassFull;
    send(child.channel, &answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (!given) {
        sayRefusal(admission_.shownPeer(child.pid),
                   "az osztály megtelt (" + std::to_string(admission_.limits().sessions) +
                       " tanuló); nem jöhet több");
    }
}

void ClassroomListener::sayRefusal(const std::string& peer, const std::string& what) {
    const size_t standsFor = refusalLines_.take(std::chrono::steady_clock::now());
    if (standsFor == 0) return;
    std::string line = "szamolas: " + peer + ": " + what;
    if (standsFor > 1) {
        line +=
            "; előtte még " + std::to_string(standsFor - 1) + " elutasítás, amely nem került ide";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

pid_t ClassroomListener::startChild(int connection, const ConnectionHandler& handle) {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        std::fprintf(stderr, "szamolas: socketpair: %s\n", std::strerror(errno));
        close(connection);
        return -1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        resetSignalsInChild();
        keepOnlyDescriptors(connection, channel[1]);
        channels_->forgetInChild();
        std::_Exit(handledInChild(handle));
    }
    close(connection);
    close(channel[1]);
    if (pid < 0) {
        std::fprintf(stderr, "szamolas: fork: %s\n", std::strerror(errno));
        close(channel[0]);
        return -1;
    }
    children_.push_back({pid, channel[0], nextChild_++});
    return pid;
}

void ClassroomListener::reap() {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
        const auto gone = std::find_if(children_.begin(), children_.end(),
                                       [pid](const Child& child) { return child.pid == pid; });
        if (gone == children_.end()) continue;
        if (gone->channel >= 0) close(gone->channel);
        channels_->ended(gone->id, status);
        children_.erase(gone);
        admission_.ended(pid);
    }
}

void ClassroomListener::readChannel(Child& child) {
    // One byte more than a message may have, to tell a longer one, which is dropped.
    char message[kMaxChannelMessage + 1];
    const ssize_t got = recv(child.channel, message, sizeof message, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
        // Closed: the child is ending, and waits for its reaping.
        close(child.channel);
        child.channel = -1;
        return;
    }
    if (got == 1 && message[0] == kSeatRequest) {
        answerSeatRequest(child);
        return;
    }
    // A longer message comes cut at one byte beyond the bound, for the
    // channels to refuse as they refuse any other that no session sends.
    const size_t length = std::min(static_cast<size_t>(got), sizeof message);
    channels_->received(child.id, std::string_view(message, length));
}

bool ClassroomListener::sendToChild(ChildId id, std::string_view message) {
    const auto child = std::find_if(children_.begin(), children_.end(),
                                    [id](const Child& known) { return known.id == id; });
    if (child == children_.end() || child->channel < 0) return false;
    if (send(child->channel, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
        static_cast<ssize_t>(message.size())) {
        return true;
    }
    // A child that cannot keep up is cut off: it sees its channel end.
    shutdown(child->channel, SHUT_RDWR);
    return false;
}

void ClassroomListener::endSessions() {
    for (const Child& child : children_) kill(child.pid, SIGTERM);
    sigset_t waitMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGCHLD);
    const auto deadline = std::chrono::steady_clock::now() + kSessionGrace;
    for (;;) {
        pendingChildEnd.store(false);
        reap();
        const auto left = deadline - std::chrono::steady_clock::now();
        if (children_.empty() || left <= left.zero()) break;
        const timespec pause = timespecOf(left);
        // A wait that fails cannot be had again: the rest are killed now.
        if (ppoll(nullptr, 0, &pause, &waitMask) < 0 && errno != EINTR) break;
    }
    for (const Child& child : children_) {
        std::fprintf(stderr, "szamolas: egy tanuló programja (%d) nem állt le időben; leállítva\n",
                     static_cast<int>(child.pid));
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        if (child.channel >= 0) close(child.channel);
    }
    children_.clear();
}

}  // namespace szamolas
