// One pupil's session, in its own process: the name from the page, then the
// whole program on the page's terminal and speaker, each finished run in
// the class record as the terminal edition writes it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/ports.h"
#include "web/page_socket.h"

namespace szamolas {

// Where a session's random numbers come from: the machine's generator, seeded
// by the program as the terminal edition seeds it.
using RandomMaker = std::function<std::unique_ptr<RandomSource>()>;
std::unique_ptr<RandomSource> systemRandom();

struct SessionSettings {
    std::optional<std::string> logPath;
    bool silent = false;
    RandomMaker random = systemRandom;
};

// Waits for a name that can stand in the record; a refused one is answered
// with why, and the page may try again.
std::string awaitPupilName(PageSocket& socket);

// The process's exit status: 0 when the pupil ended the program, 128 + the
// signal that ended it, 128 + SIGHUP when the page went away, 1 when a
// record could not be written. The pupil's progress goes to the listener
// on `channel` (none when -1), for the teacher's table.
int runPupilSession(PageSocket& socket, const SessionSettings& settings, int channel);

}  // namespace szamolas
