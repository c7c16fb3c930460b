// One task screen: the status block, the task, the answer, the feedback.
#pragma once

#include "console/console.h"
#include "console/progress_watcher.h"
#include "drill/drill_counters.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// Draws the operands of one task of the kind, shows it, reads the answer and
// gives the feedback when it is wrong. `progress` hears of the task once it
// is shown and of the answer as soon as it is judged.
void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind, ProgressWatcher& progress);
void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind);

}  // namespace szamolas
