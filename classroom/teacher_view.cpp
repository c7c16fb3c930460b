/*
 * Keeps one teacher's page up to date from the class listener, and turns the record into the
 * page's summary or its download. The watch request goes out once; after that each wake drops what
 * the page sent and drains the channel, forwarding table messages unchanged. The notice that the
 * record took a run is not forwarded: it has the log read again and a fresh summary sent. Nothing
 * read from the log is kept between calls.
 */
#include "classroom/teacher_view.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>
#include <vector>

#include "classroom/class_channels.h"
#include "classroom/progress_message.h"
#include "console/ports.h"
#include "record/log_file.h"
#include "record/summary.h"
#include "web/json_text.h"

namespace szamolas {

namespace {

using nlohmann::json;

// Whatever the page sends is of no use here; it is read so that none piles up.
void dropPageMessages(PageSocket& socket) {
    // The default time point is the clock's zero, given as a deadline that has already gone by.
    const MonotonicTime past{};
    while (socket.receive(past)) {
    }
}

enum class Channel { Open, Closed };

// Everything the listener has sent, passed on; the summary read once more
// when the record has taken a run.
Channel passOn(PageSocket& socket, int channel, const std::optional<std::string>& logPath,
               std::vector<char>& buffer) {
    // Only a flag, so three runs noticed in one drain cost one reading of the log, made after the
    // other messages have been passed on.
    bool recordChanged = false;
    for (;;) {
        // MSG_TRUNC reports a message's full length even when the buffer cut it short. The length
        // check below must therefore come before the view is made, or the view could reach past
        // the buffer.
        const ssize_t got = recv(channel, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        // An empty channel or an interrupted call ends the drain but not the watch; what is still
        // queued is taken at the next wake.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (got <= 0) return Channel::Closed;
        if (static_cast<size_t>(got) > kMaxTeacherMessage) continue;
        const std::string_view message(buffer.data(), static_cast<size_t>(got));
        if (message == kRecordTookARun) {
            recordChanged = true;
        } else {
            socket.send(std::string(message));
        }
    }
    if (recordChanged) socket.send(summaryMessage(logPath));
    return Channel::Open;
}

}  // namespace

int watchClass(PageSocket& socket, int channel, std::string_view key,
               const std::optional<std::string>& logPath) {
    const std::string watch = encodeWatch(key);
    // MSG_NOSIGNAL turns a listener that has gone into an error here, where SIGPIPE would end the
    // process.
    if (send(channel, watch.data(), watch.size(), MSG_NOSIGNAL) < 0) return 1;
    std::vector<char> buffer(kMaxTeacherMessage + 1);
    try {
        for (;;) {
            socket.waitReadable(channel);
            dropPageMessages(socket);
            // Cut off by the listener, or the server ending: the page will come again.
            if (passOn(socket, channel, logPath, buffer) == Channel::Closed) break;
        }
    } catch (const ProgramEnded& ended) {
        return ended.exitStatus();
    }
    socket.close();
    return 0;
}

std::string summaryMessage(const std::optional<std::string>& logPath) {
    if (!logPath) return jsonText({{"summary", nullptr}, {"record", false}, {"saved", false}});
    auto contents = readLogText(*logPath);
    bool saved = true;
    if (const auto* problem = std::get_if<LogReadProblem>(&contents)) {
        if (problem->error != ENOENT) {
            return jsonText({{"summary", nullptr},
                             {"record", true},
                             {"saved", false},
                             {"problem", problem->why}});
        }
        // The record is made with its first run.
        saved = false;
        // Puts the text alternative into the variant, without which std::get below would throw.
        // `problem` points into the old value and must not be used after this.
        contents = std::string();
    }
    std::istringstream text(std::get<std::string>(std::move(contents)));
    const Summary summary = summarize(text, namesCollation());
    return jsonText({{"summary", formatSummary(summary)},
                     {"record", true},
                     {"saved", saved},
                     {"malformed", summary.malformedLines.size()}});
}

std::optional<std::string> classRecordFile(const std::optional<std::string>& logPath) {
    if (!logPath) return std::nullopt;
    auto contents = readLogText(*logPath);
    if (const auto* problem = std::get_if<LogReadProblem>(&contents)) {
        // A record not yet made is an ordinary state and passes silently; other failures are
        // reported, and both give an empty result.
        if (problem->error != ENOENT) {
            std::fprintf(stderr, "szamolas: a napló nem olvasható: %s: %s\n", logPath->c_str(),
                         problem->why.c_str());
        }
        return std::nullopt;
    }
    std::istringstream text(std::get<std::string>(std::move(contents)));
    return recordFileOf(readRecordRuns(text).runs);
}

}  // namespace szamolas
