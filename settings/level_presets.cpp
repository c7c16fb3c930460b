#include "settings/level_presets.h"

#include <algorithm>

namespace szamolas {

namespace {

constexpr int kLevels = 8;

// One row per bound, one column per level. Kept in this shape so that it can
// be read against the design table line by line; the irregular values
// (level 4 three-term sum C, level 7 product of sums A and B) are intended.
constexpr float kBoundsByLevel[RangeTable::kBoundCount][kLevels] = {
    // Product A, B
    {2, 2, 5, 6, 10, -9, -13, -15},
    {10, 12, 15, 15, 20, 10, 12, 15},
    {3, 5, 6, 7, 5, -10, -12, -15},
    {10, 13, 13, 17, 19, 10, 12, 15},
    // Sum A, B
    {3, 13, 20, 30, 50, -10, -20, -50},
    {25, 50, 100, 100, 500, 10, 20, 50},
    {3, 9, 13, 10, 200, -10, -20, -50},
    {20, 50, 90, 150, 600, 10, 20, 50},
    // ProductWithSum A, B, C
    {1, 2, 3, 4, 5, -9, -6, -7},
    {8, 6, 9, 9, 11, 9, 6, 7},
    {2, 5, 6, 7, 9, -5, -10, -15},
    {5, 11, 10, 20, 50, 5, 10, 15},
    {1, 6, 8, 7, 3, -6, -10, -15},
    {7, 12, 15, 20, 80, 7, 10, 15},
    // TwoProducts A, B, C, D
    {1, 3, 3, 6, 7, -4, -7, -12},
    {4, 6, 9, 12, 15, 4, 4, 12},
    {2, 2, 3, 5, 6, -3, -5, -12},
    {6, 8, 10, 12, 17, 4, 7, 12},
    {2, 3, 3, 4, 3, -4, -7, -12},
    {5, 5, 9, 12, 12, 3, 7, 12},
    {2, 2, 2, 5, 9, -4, -8, -12},
    {6, 9, 11, 12, 15, 3, 8, 12},
    // ProductPlusTerm A, B, C
    {3, 3, 5, 7, 9, -5, -8, -12},
    {10, 10, 12, 13, 15, 5, 8, 12},
    {3, 3, 4, 5, 8, -5, -8, -12},
    {9, 9, 12, 15, 20, 5, 8, 12},
    {4, 6, 17, 20, 50, -10, -30, -50},
    {10, 29, 50, 100, 150, 10, 30, 50},
    // ThreeTermSum A, B, C
    {4, 20, 25, 30, 50, -7, -15, -40},
    {10, 33, 60, 100, 300, 7, 15, 40},
    {4, 6, 6, 50, 200, -7, -15, -40},
    {14, 20, 30, 150, 400, 7, 15, 40},
    {3, 9, 10, 2, 10, -7, -15, -40},
    {13, 17, 60, 30, 350, 7, 15, 40},
    // ThreeFactorProduct A, B, C
    {1, 2, 2, 3, 4, -3, -4, -7},
    {3, 4, 5, 6, 9, 3, 4, 7},
    {2, 3, 3, 3, 4, -3, -6, -5},
    {5, 6, 6, 7, 9, 3, 6, 5},
    {4, 3, 4, 6, 6, -4, -5, -6},
    {6, 7, 8, 9, 10, 4, 5, 6},
    // ProductOfSums A, B, C, D
    {1, 2, 4, 2, 6, -5, -10, -7},
    {5, 7, 8, 8, 10, 5, 2, 8},
    {2, 1, 4, 4, 4, -5, -2, -8},
    {5, 4, 6, 7, 11, 5, 10, 7},
    {2, 2, 3, 3, 2, -8, -5, -12},
    {6, 7, 6, 9, 10, 8, 5, 3},
    {1, 2, 3, 4, 3, -2, -6, -3},
    {4, 5, 9, 8, 10, 2, 6, 12},
};

constexpr float kDefaultLevelTaskCount = 50;

std::array<LevelPreset, kLevels> buildPresets() {
    std::array<LevelPreset, kLevels> presets{};
    for (int level = 0; level < kLevels; ++level) {
        for (int bound = 0; bound < RangeTable::kBoundCount; ++bound) {
            presets[level].bounds[bound] = kBoundsByLevel[bound][level];
        }
    }
    presets[1].taskCount = kDefaultLevelTaskCount;
    return presets;
}

}  // namespace

const LevelPreset& levelPreset(int level) {
    static const std::array<LevelPreset, kLevels> presets = buildPresets();
    return presets[std::clamp(level, 1, kLevels) - 1];
}

void applyLevelPreset(ExerciseSettings& settings, int level) {
    const LevelPreset& preset = levelPreset(level);
    settings.ranges.setBounds(preset.bounds);
    if (preset.taskCount) settings.taskCount = *preset.taskCount;
}

}  // namespace szamolas
