// The status block above every task, and the feedback after a wrong answer.
#pragma once

#include "console/console.h"
#include "drill/drill_counters.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// Clears the screen and shows level, limit, elapsed time, task number and
// score; leaves the cursor at row 13, column 1, black on white.
void drawStatusBlock(Console& console, const ExerciseSettings& settings,
                     const DrillCounters& counters);

// Counts the error, shows the right result and pauses up to 8 seconds; the
// time spent here is given back to the elapsed clock.
void showWrongAnswer(Console& console, DrillCounters& counters, float correctResult);

}  // namespace szamolas
