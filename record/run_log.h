// Where the program flow hands every finished run, as the evaluation shows it.
#pragma once

#include "drill/drill_counters.h"
#include "evaluation/evaluation_screen.h"
#include "settings/exercise_settings.h"

namespace szamolas {

class RunLog {
public:
    virtual ~RunLog() = default;
    // Called once per run, when its evaluation is shown. Never throws for a
    // failed write: the pupil's run goes on.
    virtual void addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                        const EvaluationFigures& figures) = 0;
};

// No record is kept: the program as it is without --log.
class NoRunLog final : public RunLog {
public:
    void addRun(const ExerciseSettings&, const DrillCounters&, const EvaluationFigures&) override {}
};

}  // namespace szamolas
