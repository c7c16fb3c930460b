// The dialogue in which the teacher types all 24 operand ranges.
#pragma once

#include "console/console.h"
#include "settings/exercise_settings.h"

namespace szamolas {

void enterCustomRanges(Console& console, ExerciseSettings& settings);

}  // namespace szamolas
