// `szamolas --serve`: the classroom server. The same program in every
// pupil's browser, each session in a process of its own.
#pragma once

#include "classroom/pupil_session.h"
#include "classroom/serve_options.h"

namespace szamolas {

// Serves until an ending signal (Ctrl-C, SIGTERM, SIGHUP, ...), then ends
// every session and the program by that signal. Returns only on failure, with the exit status.
int serveClassroom(const ServeOptions& options);
// The same with the sessions' random numbers from `random`, for tests that
// hold a page against the terminal edition drawing the same tasks.
int serveClassroom(const ServeOptions& options, const RandomMaker& random);

}  // namespace szamolas
