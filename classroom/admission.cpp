/*
 * Keeps two counts over the same children: how many are sessions, and how many connections that
 * are not sessions each address holds. A child enters through started() as pending, may move once
 * to the sessions through takeSeat(), and leaves through ended(), which takes back whichever count
 * it holds. started() checks no limit itself, so mayStart() has to be asked first. Refusal lines
 * are rationed apart from this, by a time window.
 */
#include "classroom/admission.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace szamolas {

namespace {

bool isMappedIpv4(const in6_addr& address) {
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address.s6_addr, kPrefix, sizeof kPrefix) == 0;
}

}  // namespace

PeerAddress::PeerAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    const std::uint8_t* bytes = nullptr;
    size_t counted = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        bytes = reinterpret_cast<const std::uint8_t*>(&v4.sin_addr);
        counted = 4;
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (isMappedIpv4(v6.sin6_addr)) {
            bytes = v6.sin6_addr.s6_addr + 12;
            counted = 4;
            inet_ntop(AF_INET, bytes, text, sizeof text);
        } else {
            bytes = v6.sin6_addr.s6_addr;
            counted = 8;
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        }
    }
    // The length, 4 or 8, goes first so that an IPv4 key cannot equal an IPv6 one that begins with
    // the same bytes. Bytes beyond the length stay zero, which lets whole arrays be compared.
    key_[0] = static_cast<std::uint8_t>(counted);
    if (bytes != nullptr) std::memcpy(key_.data() + 1, bytes, counted);
    shown_ = text;
}

bool Admission::mayStart(const PeerAddress& peer) const {
    const auto found = pendingOf_.find(peer);
    return found == pendingOf_.end() || found->second < limits_.perAddress;
}

void Admission::started(pid_t pid, const PeerAddress& peer) {
    children_.insert_or_assign(pid, Child{peer});
    ++pendingOf_[peer];
}

bool Admission::takeSeat(pid_t pid) {
    const auto found = children_.find(pid);
    if (found == children_.end()) return false;
    Child& child = found->second;
    if (child.session) return true;
    if (sessions_ >= limits_.sessions) return false;
    child.session = true;
    ++sessions_;
    // From here on ended() must lower sessions_ instead, and child.session tells it so.
    if (--pendingOf_[child.peer] == 0) pendingOf_.erase(child.peer);
    return true;
}

void Admission::ended(pid_t pid) {
    const auto found = children_.find(pid);
    if (found == children_.end()) return;
    const Child& child = found->second;
    if (child.session) {
        --sessions_;
    } else if (--pendingOf_[child.peer] == 0) {
        pendingOf_.erase(child.peer);
    }
    children_.erase(found);
}

const std::string& Admission::shownPeer(pid_t pid) const {
    static const std::string kUnknown = "?";
    const auto found = children_.find(pid);
    return found == children_.end() ? kUnknown : found->second.peer.shown();
}

// With 25 calls inside one window, the first ten return 1 and the other fifteen return 0; the
// first call of the next window returns 16.
size_t RefusalLines::take(std::chrono::steady_clock::time_point now) {
    if (now - windowStart_ >= std::chrono::seconds(1)) {
        windowStart_ = now;
        linesInWindow_ = 0;
    }
    if (linesInWindow_ >= kPerSecond) {
        ++heldBack_;
        return 0;
    }
    ++linesInWindow_;
    const size_t standsFor = heldBack_ + 1;
    heldBack_ = 0;
    return standsFor;
}

}  // namespace szamolas
