// The result of a run: time worked, counts, percentage and the school grade.
#pragma once

#include <string>

#include "console/console.h"
#include "drill/drill_counters.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// "1" (worst) to "5" (best); a value on a threshold gets the higher grade.
std::string gradeFor(float scorePercent);

// The figures that the screen shows, and the percentage that decides the grade.
struct EvaluationFigures {
    float correctCount = 0;
    float shownPercent = 0;  // cut, not rounded, to one decimal
    float scorePercent = 0;
    std::string grade;
};

EvaluationFigures evaluationFigures(const ExerciseSettings& settings,
                                    const DrillCounters& counters);
// The same from the counts alone, as a record or a report gives them.
EvaluationFigures evaluationFigures(float taskCount, float lastTaskNumber, float wrongCount);

// Leaves the cursor at row 21, column 1, red on white, for the continue question.
void showEvaluation(Console& console, const ExerciseSettings& settings,
                    const DrillCounters& counters);

}  // namespace szamolas
