// The eight built-in difficulty levels.
#pragma once

#include <array>
#include <optional>

#include "settings/exercise_settings.h"

namespace szamolas {

struct LevelPreset {
    std::array<float, RangeTable::kBoundCount> bounds;
    std::optional<float> taskCount;  // only the default level sets one
};

// level 1..8
const LevelPreset& levelPreset(int level);

// Overwrites all 48 bounds from the level; level 2 also sets 50 tasks.
void applyLevelPreset(ExerciseSettings& settings, int level);

}  // namespace szamolas
