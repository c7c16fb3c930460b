#include "classroom/serve_classroom.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "classroom/class_channels.h"
#include "classroom/classroom_listener.h"
#include "classroom/process_limits.h"
#include "classroom/pupil_session.h"
#include "classroom/seat_request.h"
#include "classroom/teacher_key.h"
#include "classroom/teacher_view.h"
#include "process/end_signals.h"
#include "process/write_all.h"
#include "record/csv_run_log.h"
#include "record/summary.h"
#include "web/page_socket.h"

namespace szamolas {

namespace {

// The descriptor of a child's channel back to the listener.
constexpr int kChannel = 4;

// The record is checked as the terminal edition checks it, before anything
// is served.
bool recordOpens(const std::optional<std::string>& path) {
    if (!path) return true;
    try {
        checkRecordFile(*path);
    } catch (const RecordFileError& error) {
        std::fprintf(stderr, "szamolas: %s\n", error.what());
        return false;
    }
    return true;
}

// The two addresses, written past the stdio buffers and built in one buffer
// that never moves, so that the key's text is wiped from memory once it is out.
void announce(const ClassroomListener& listener, const TeacherKey& key) {
    std::string lines;
    lines.reserve(4 * listener.base().size() + 128);
    lines.append("Tanulóknak: ").append(listener.base()).append("/\n");
    lines.append("Tanárnak: ").append(listener.base()).append("/tanar?kulcs=");
    key.appendHex(lines);
    lines.append("\n");
    writeAll(STDOUT_FILENO, lines);
    wipeText(lines);
}

std::string limitText(rlim_t limit) {
    return limit == RLIM_INFINITY ? "korlátlan" : std::to_string(limit);
}

// The bounds of admission within the kernel's limits, raised as far as they
// go; where the sessions asked for do not fit, the line says what to raise.
// A session that keeps a record is two tasks: it and its writer's thread.
AdmissionLimits fittedAdmission(const AdmissionLimits& wanted, bool recorded) {
    const ProcessLimits limits = raiseProcessLimits();
    const AdmissionLimits fitted = fitAdmission(wanted, limits, recorded ? 2 : 1);
    if (fitted.sessions < wanted.sessions) {
        std::fprintf(stderr,
                     "szamolas: a nyitott fájlok (%s) és a folyamatok (%s) korlátja szerint "
                     "egyszerre %zu tanuló lehet, nem %zu; emeld a kemény korlátokat "
                     "(ulimit -Hn, ulimit -Hu; systemd: LimitNOFILE=, LimitNPROC=)\n",
                     limitText(limits.openFiles).c_str(), limitText(limits.processes).c_str(),
                     fitted.sessions, wanted.sessions);
    }
    return fitted;
}

[[noreturn]] void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    const sigset_t just = signalSet(std::vector{signal});
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// The teacher's key, fresh or from its file, and what is kept of it once
// it is printed: its digest. Empty when it cannot be had (said why).
std::optional<KeyDigest> announcedKey(const ClassroomListener& listener,
                                      const std::optional<std::string>& keyFile) {
    TeacherKey key;
    if (keyFile) {
        if (const auto problem = key.keepIn(*keyFile)) {
            std::fprintf(stderr, "szamolas: %s\n", problem->c_str());
            return std::nullopt;
        }
    }
    KeyDigest digest(key);
    announce(listener, key);
    return digest;
}

// What a teacher's connection is given, in its own process.
TeacherDesk teacherDesk(const KeyDigest& key, const std::optional<std::string>& logPath) {
    return {[&key](std::string_view presented) { return key.matches(presented); },
            [&logPath] { return classRecordFile(logPath); },
            [&logPath](PageSocket& socket, std::string_view presented) {
                return watchClass(socket, kChannel, presented, logPath);
            }};
}

}  // namespace

int serveClassroom(const ServeOptions& options) {
    return serveClassroom(options, systemRandom);
}

int serveClassroom(const ServeOptions& options, const RandomMaker& random) {
    const WriteFailuresNotFatal writeFailures;
    if (!recordOpens(options.logPath)) return 1;
    std::optional<ClassroomListener> listener;
    std::optional<KeyDigest> key;
    try {
        listener.emplace(options.address,
                         fittedAdmission(options.admission, options.logPath.has_value()));
        key = announcedKey(*listener, options.teacherKeyFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: a szerver nem indul (%s): %s\n",
                     options.address.host.c_str(), error.what());
        return 1;
    }
    if (!key) return 1;
    ClassChannels channels(*key, namesCollation());
    const SessionSettings settings{options.logPath, options.silent, random};
    const TeacherDesk teacher = teacherDesk(*key, options.logPath);
    const bool ipv6 = options.address.ipv6;
    int signal = 0;
    try {
        signal = listener->run(
            [&settings, &teacher, ipv6](int connection, int channel) {
                return serveConnection(
                    connection, ipv6, [channel] { return askForSeat(channel); },
                    [&settings, channel](PageSocket& socket) {
                        return runPupilSession(socket, settings, channel);
                    },
                    teacher);
            },
            channels);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "szamolas: a szerver leállt: %s\n", error.what());
        return 1;
    }
    endBySignal(signal);
}

}  // namespace szamolas
