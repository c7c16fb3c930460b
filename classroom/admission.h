// Who the classroom server lets in. Sessions (a pupil's WebSocket) are
// bounded in all; the other connections (a page file, a request on its way,
// a handshake) are bounded in all and per address. Sessions do not count
// against their address, so a whole school behind one NAT address, or behind
// one reverse proxy, fits. The listener asks before each step; nothing here
// touches a socket or a clock of its own, so every rule is tested alone.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace szamolas {

struct AdmissionLimits {
    // Sessions at once (--max-sessions): one more pupil is told the class is full.
    size_t sessions = 500;
    // Connections of one address that are not sessions (--max-per-address):
    // one more is closed at once. A browser loads the page over at most six
    // connections, each a few milliseconds long.
    size_t perAddress = 128;
    // Connections that are not sessions, in all: beyond, the listener leaves
    // the next in the kernel's queue until one has ended.
    size_t pending = 512;
};

// An address as the limit counts it: IPv4 whole, IPv6 by its /64, within
// which a host chooses its own addresses freely.
class PeerAddress {
public:
    // From accept4's address; an IPv4 address mapped into IPv6 counts as IPv4.
    explicit PeerAddress(const sockaddr_storage& address);

    // The address as it connected, for the log.
    const std::string& shown() const { return shown_; }
    bool operator<(const PeerAddress& other) const { return key_ < other.key_; }
    bool operator==(const PeerAddress& other) const { return key_ == other.key_; }

private:
    std::array<std::uint8_t, 9> key_{};  // family, then 4 or 8 bytes
    std::string shown_;
};

class Admission {
public:
    explicit Admission(const AdmissionLimits& limits) : limits_(limits) {}

    const AdmissionLimits& limits() const { return limits_; }
    size_t sessions() const { return sessions_; }
    size_t pending() const { return children_.size() - sessions_; }

    // Whether the listener takes one more connection from the kernel's queue.
    bool acceptsMore() const { return pending() < limits_.pending; }
    // Whether a connection from `peer` gets a process, or is closed because
    // its address has its share already.
    bool mayStart(const PeerAddress& peer) const;
    void started(pid_t pid, const PeerAddress& peer);
    // The process of a WebSocket from the page asks to be a session: true
    // when a seat is free, and from then on it counts among the sessions.
    // Asking again changes nothing.
    bool takeSeat(pid_t pid);
    void ended(pid_t pid);

    // The address of a process, for its line in the log.
    const std::string& shownPeer(pid_t pid) const;

private:
    struct Child {
        PeerAddress peer;
        bool session = false;
    };

    AdmissionLimits limits_;
    std::unordered_map<pid_t, Child> children_;
    // The connections of each address that are not sessions; no entry at 0.
    std::map<PeerAddress, size_t> pendingOf_;
    size_t sessions_ = 0;
};

// The listener's refusals as lines on standard error, at most a few a
// second, so that a flood of connections is not also a flood of writes to
// a terminal that may be slow: a line that is held back is counted, and the
// next line says how many were.
class RefusalLines {
public:
    static constexpr size_t kPerSecond = 10;

    // The number of refusals the line written now stands for (this one and
    // the ones held back before it), or 0 when this one is held back.
    size_t take(std::chrono::steady_clock::time_point now);

private:
    std::chrono::steady_clock::time_point windowStart_{};
    size_t linesInWindow_ = 0;
    size_t heldBack_ = 0;
};

}  // namespace szamolas
