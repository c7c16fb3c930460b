// One timed run of tasks.
#pragma once

#include "console/console.h"
#include "console/progress_watcher.h"
#include "drill/drill_counters.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// Poses up to taskCount tasks, the first openingTaskCount of them products
// and sums only, and ends early between tasks once the time limit has passed.
// `progress` hears of every task and answer.
void runDrill(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              float openingTaskCount, ProgressWatcher& progress);
void runDrill(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              float openingTaskCount);

}  // namespace szamolas
