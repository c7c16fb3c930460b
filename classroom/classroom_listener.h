// The classroom server's listener: one thread that only accepts, forks a
// process for each connection, and reaps them. It never reads what a
// browser sends, so nothing a page does can stop it or reach another
// pupil's session. Its own children ask it for their seats in the class;
// what else they send on their channels it hands, bounded in size, to the
// ChildChannels it is given.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "classroom/admission.h"
#include "classroom/child_channels.h"
#include "classroom/serve_options.h"

namespace szamolas {

// What the forked process does with its connection: `connection` and
// `channel` are its only descriptors beyond the standard three. Returns
// its exit status.
using ConnectionHandler = std::function<int(int connection, int channel)>;

class ClassroomListener {
public:
    // Binds and listens; throws std::system_error with the reason. Lets in
    // as many as `limits` say.
    ClassroomListener(const ServeAddress& address, const AdmissionLimits& limits);
    ~ClassroomListener();
    ClassroomListener(const ClassroomListener&) = delete;
    ClassroomListener& operator=(const ClassroomListener&) = delete;

    // "http://127.0.0.1:8080": the address as it listens, the port resolved.
    const std::string& base() const { return base_; }

    // Serves until an ending signal, then ends every session (SIGTERM, and
    // SIGKILL for any still there after `grace`) and returns that signal.
    // A failure throws, after the sessions are ended all the same.
    // What the children send on their channels goes to `channels`, which
    // each forked process first tells to forget, before `handle`.
    int run(const ConnectionHandler& handle, ChildChannels& channels);

private:
    struct Child {
        pid_t pid;
        int channel;  // the listener's end of its socketpair, or -1 once closed
        ChildId id;
    };

    // Accepts, and reads the channels, until an ending signal; throws
    // std::system_error when the wait itself fails.
    void serveUntilEndSignal(const ConnectionHandler& handle, const sigset_t& waitMask);
    // False when the kernel is out of descriptors or memory for now.
    bool acceptWaiting(const ConnectionHandler& handle);
    pid_t startChild(int connection, const ConnectionHandler& handle);
    void reap();
    void endSessions();
    // The next message on the child's channel, handed on; its end closes it.
    void readChannel(Child& child);
    // What `channels` wants sent to a child, sent without waiting.
    bool sendToChild(ChildId id, std::string_view message);

    // Admission: the connections that get a process, the seats of the class.
    void admit(int connection, const sockaddr_storage& peer, const ConnectionHandler& handle);
    void answerSeatRequest(const Child& child);
    void sayRefusal(const std::string& peer, const std::string& what);

    int fd_ = -1;
    bool ipv6_ = false;
    std::string base_;
    // Every connection's process: a page file's, briefly, or a session's.
    std::vector<Child> children_;
    ChildId nextChild_ = 1;
    ChildChannels* channels_ = nullptr;  // while running
    Admission admission_;
    RefusalLines refusalLines_;
};

}  // namespace szamolas
