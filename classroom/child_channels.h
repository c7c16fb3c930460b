// What the listener does with its children's channels: each child has a
// socketpair back to the listener, and whatever comes on it, the child's
// end, and what is to go out before each wait are handed to this. Called
// only on the listener's one thread, between its waits; nothing here may
// wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace szamolas {

// The listener's number for each child it starts; never used twice, unlike a pid.
using ChildId = std::uint64_t;

// Sends one message on a child's channel without waiting. False when the
// child is gone or cannot take it now; its channel is then cut, so that the
// child knows.
using SendToChild = std::function<bool(ChildId child, std::string_view message)>;

class ChildChannels {
public:
    virtual ~ChildChannels() = default;
    // One message from the child; a longer one than kMaxChannelMessage
    // comes cut at one byte beyond it.
    virtual void received(ChildId child, std::string_view message) = 0;
    // The child has ended, with its wait status.
    virtual void ended(ChildId child, int waitStatus) = 0;
    // Right before the listener waits: what is to be sent now.
    virtual void beforeWait(const SendToChild& send) = 0;
    // In a forked child, before anything else: forget what the listener knows.
    virtual void forgetInChild() = 0;
};

}  // namespace szamolas
