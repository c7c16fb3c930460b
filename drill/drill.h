// One timed run of tasks, and the pieces each task screen is made of.
#pragma once

#include "console/console.h"
#include "drill/drill_counters.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// floorOf(randomUnit() * n) as an index: one random number, 0 to n - 1.
int drawIndex(Console& console, int n);

// Poses up to taskCount tasks, the first openingTaskCount of them products
// and sums only, and ends early between tasks once the time limit has passed.
void runDrill(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              float openingTaskCount);

// Draws the operands of one task of the kind, shows it, reads the answer and
// gives the feedback when it is wrong.
void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind);

// Clears the screen and shows level, limit, elapsed time, task number and
// score; leaves the cursor at row 13, column 1, black on white.
void drawStatusBlock(Console& console, const ExerciseSettings& settings,
                     const DrillCounters& counters);

// Counts the error, shows the right result and pauses up to 8 seconds; the
// time spent here is given back to the elapsed clock.
void showWrongAnswer(Console& console, DrillCounters& counters, float correctResult);

}  // namespace szamolas
