// The loop of screens around the drill, from start-up to the closing screen.
#pragma once

#include "console/console.h"
#include "console/progress_watcher.h"
#include "drill/drill_counters.h"
#include "record/run_log.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// The two records that every screen and task reads; the flow owns them and
// hands them on by reference.
struct ProgramRecords {
    ExerciseSettings settings;
    DrillCounters counters;
};

// Runs the whole program until the pupil answers "n" to the continue question.
// Every run is handed to `log` as its evaluation is shown; `progress` hears
// of each screen that a teacher watching would want to know of.
void runProgram(Console& console, ProgramRecords& records, RunLog& log, ProgressWatcher& progress);
void runProgram(Console& console, ProgramRecords& records, RunLog& log);
void runProgram(Console& console, ProgramRecords& records);
void runProgram(Console& console);

}  // namespace szamolas
