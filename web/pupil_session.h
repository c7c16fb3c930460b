// One pupil's session, in its own process: the name from the page, then the
// whole program on the page's terminal and speaker, each finished run in
// the class record as the terminal edition writes it.
#pragma once

#include <optional>
#include <string>

#include "web/page_socket.h"

namespace szamolas {

struct SessionSettings {
    std::optional<std::string> logPath;
    bool silent = false;
};

// The process's exit status: 0 when the pupil ended the program, 128 + the
// signal that ended it, 128 + SIGHUP when the page went away, 1 when a
// record could not be written.
int runPupilSession(PageSocket& socket, const SessionSettings& settings);

}  // namespace szamolas
