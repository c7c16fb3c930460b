// The counters of one run. The time-of-day clock is the run's stopwatch: the
// drill loop sets it to midnight when a run starts, and pauses that must not
// count read it before and set it back after.
#pragma once

#include <string>

namespace szamolas {

struct DrillCounters {
    float taskNumber = 0;      // 1-based number of the task being posed
    float wrongCount = 0;      // wrong answers so far in this run
    std::string elapsedText;   // HHMMSS after the latest task
    float lastTaskNumber = 0;  // the last task posed, set when the run ends
};

}  // namespace szamolas
