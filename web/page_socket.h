// One connection of the classroom server, in the process forked for it: the
// HTTP request is read with bounds on its size and time and answered from
// the routes; a session's WebSocket becomes the PageSocket that the session
// runs on. Every wait blocks in the kernel and ends at once when an ending
// signal comes, which the waits report as ProgramEnded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/durations.h"

namespace szamolas {

// The session's end of its page: whole text messages both ways.
class PageSocket {
public:
    virtual ~PageSocket() = default;
    // Queues the message; it goes out during the waits. A page that leaves
    // too much unread has its connection dropped.
    virtual void send(std::string message) = 0;
    // The next message from the page, waiting until `deadline` (for ever
    // when empty); empty when the time is up. Throws ProgramEnded on an
    // ending signal (128 + its number) or when the connection is lost
    // (128 + SIGHUP, as a terminal gone).
    virtual std::optional<std::string> receive(std::optional<MonotonicTime> deadline) = 0;
    // Sends what is queued and closes the connection, for a moment at most.
    virtual void close() = 0;
    // Waits until `fd` (not taken over) has something to read, serving the
    // page meanwhile: its messages wait for receive. Throws ProgramEnded
    // as receive does.
    virtual void waitReadable(int fd) = 0;
};

using SessionRunner = std::function<int(PageSocket&)>;
// Asked before a session starts: false when the class is full. The page is
// then told so in the WebSocket's close (1013, try again later, with the
// text to show), since a browser shows a page nothing of a refused upgrade.
using SeatRequest = std::function<bool()>;

// The reason that the page shows when the class is full.
inline constexpr std::string_view kClassFullText =
    "Az osztály megtelt: most nem jöhet több tanuló. Próbáld újra később!";

// What a teacher's request is answered with, in its connection's process.
struct TeacherDesk {
    // Whether a presented key is the teacher's, in constant time.
    std::function<bool(std::string_view presented)> keyMatches;
    // The class record's bytes as the file holds them; empty when there is none.
    std::function<std::optional<std::string>()> record;
    // Runs the live table on the teacher's WebSocket, opened with `key`.
    std::function<int(PageSocket&, std::string_view key)> watch;
};

// Answers the connection on `fd` (taken over) and returns the process's exit
// status: 0 for an answered request, the session's status for a session.
int serveConnection(int fd, bool ipv6, const SeatRequest& seat, const SessionRunner& session,
                    const TeacherDesk& teacher);

}  // namespace szamolas
