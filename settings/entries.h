// The two numeric questions before a run: how many tasks, and how long.
#pragma once

#include <string_view>

#include "console/console.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// Asks until the number is at least 4 and stores it as typed.
void askTaskCount(Console& console, ExerciseSettings& settings);

// Asks until the entry is empty (no limit) or up to six digits with no field
// above 59, and stores the empty text or the six digits HHMMSS.
void askTimeLimit(Console& console, ExerciseSettings& settings);

}  // namespace szamolas
