// The run's stopwatch: the program's time of day, which the drill loop sets
// to midnight when a run starts. Its readings are kept as HHMMSS texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace szamolas {

// "HHMMSS" of a clock text "HH:MM:SS"; it orders like the durations it stands for.
std::string elapsedTextOf(std::string_view clock);

// "MM:SS" of an HHMMSS text; the hours are never shown.
std::string minutesAndSeconds(std::string_view hhmmss);

// Runs the steps without charging their time to the pupil: the clock is
// read before them and set back after.
void withClockStopped(Console& console, const std::function<void()>& steps);

}  // namespace szamolas
