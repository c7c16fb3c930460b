/*
 * Checks the level presets, the table of operand ranges they fill, and the drawing of an operand
 * from a range. The ranges lie in one flat array of bounds, which the tests reach both by plain
 * index and by task kind with a range number. applyLevelPreset writes into settings that the
 * caller already holds, so what it leaves alone is tested as well as what it sets.
 */
#include <gtest/gtest.h>

#include <map>

#include "settings/exercise_settings.h"
#include "settings/level_presets.h"
#include "test_backend.h"

namespace szamolas {
namespace {

struct BoundCase {
    int level;
    // Index into the flat array: an even one is a low bound and the next odd one its high bound,
    // as {6, 0, -9} and {6, 1, 10} for the range -9..10.
    int bound;
    float value;
};

// Spot checks of every level, the irregular values among them.
TEST(LevelPresets, HoldTheTabledBounds) {
    const BoundCase cases[] = {
        {1, 0, 2},    {1, 47, 4},   {1, 8, 1},   {1, 9, 8},   {2, 1, 12},  {2, 27, 29},
        {2, 42, 1},   {2, 43, 4},   {3, 5, 100}, {3, 32, 10}, {3, 33, 60}, {3, 45, 6},
        {4, 32, 2},   {4, 33, 30},  {4, 30, 50}, {4, 41, 8},  {5, 6, 200}, {5, 7, 600},
        {5, 13, 80},  {5, 29, 300}, {6, 0, -9},  {6, 1, 10},  {6, 45, 8},  {6, 47, 2},
        {7, 40, -10}, {7, 41, 2},   {7, 42, -2}, {7, 43, 10}, {7, 15, 4},  {8, 44, -12},
        {8, 45, 3},   {8, 47, 12},  {8, 36, -5}, {8, 37, 5},
    };
    for (const auto& [level, bound, value] : cases) {
        ExerciseSettings settings;
        applyLevelPreset(settings, level);
        EXPECT_EQ(settings.ranges.bound(bound), value) << "level " << level << " bound " << bound;
    }
}

TEST(LevelPresets, HoldLowNotAboveHigh) {
    for (int level = 1; level <= 8; ++level) {
        const auto& bounds = levelPreset(level).bounds;
        for (int low = 0; low < RangeTable::kBoundCount; low += 2) {
            EXPECT_LE(bounds[low], bounds[low + 1]) << "level " << level << " bound " << low;
        }
    }
}

TEST(LevelPresets, OnlyTheDefaultLevelSetsTheTaskCount) {
    for (int level = 1; level <= 8; ++level) {
        ExerciseSettings settings;
        // Differs from the 50 of level 2, so that a count overwritten by a preset shows.
        settings.taskCount = 17;
        settings.levelLabel = "x";
        settings.timeLimit = "000630";
        applyLevelPreset(settings, level);
        EXPECT_EQ(settings.taskCount, level == 2 ? 50 : 17) << level;
        EXPECT_EQ(settings.levelLabel, "x");
        EXPECT_EQ(settings.timeLimit, "000630");
    }
}

TEST(LevelPresets, ALaterPresetLeavesNothingOfAnEarlierOne) {
    ExerciseSettings settings;
    applyLevelPreset(settings, 5);
    applyLevelPreset(settings, 1);
    EXPECT_EQ(settings.ranges.bounds(), levelPreset(1).bounds);
}

// A range takes two bounds, so a low index is twice the number of ranges before it: TwoProducts at
// 14 has seven ahead of it. Inserting a kind moves the indexes of all later ones, and the bounds
// tabled by number above with them.
TEST(RangeTable, GroupsFollowTheKindsInOrder) {
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::Sum, 0), 4);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::ProductWithSum, 2), 12);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::TwoProducts, 0), 14);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::ProductPlusTerm, 0), 22);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::ThreeTermSum, 0), 28);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::ThreeFactorProduct, 0), 34);
    EXPECT_EQ(RangeTable::lowBoundIndex(TaskKind::ProductOfSums, 3), 46);
}

TEST(DrawOperand, HitsEveryValueOfTheRangeEvenlyAndNothingElse) {
    TestConsole t;
    ExerciseSettings settings;
    applyLevelPreset(settings, 6);
    const OperandRange range = settings.ranges.range(TaskKind::Product, 0);
    ASSERT_EQ(range, (OperandRange{-9, 10}));
    std::map<float, int> counts;
    constexpr int kDraws = 200'000;
    for (int i = 0; i < kDraws; ++i) ++counts[drawOperand(t.console, range)];
    ASSERT_EQ(counts.size(), 20u);
    EXPECT_EQ(counts.begin()->first, -9);
    EXPECT_EQ(counts.rbegin()->first, 10);
    // 200,000 draws over 20 values make 10,000 of each. The standard deviation of such a count is
    // about 97, so 500 leaves room for chance but catches an end value drawn half as often.
    for (const auto& [value, count] : counts) EXPECT_NEAR(count, kDraws / 20, 500) << value;
}

struct DrawCase {
    OperandRange range;
    float r;
    float operand;
};

// The results are those of floor(low + r * (high - low + 1)): -15 + 0.2 * 31 is -8.8 and gives -9,
// where cutting off the fraction would give -8. 0.99999994 is the largest float below 1; with {5,
// 5} the sum just under 6 would round to 6 in single precision, yet 5 is expected.
TEST(DrawOperand, UsesOneRandomNumberAndFloorsDownwards) {
    const DrawCase cases[] = {
        {{-9, 10}, 0.0f, -9},    {{-9, 10}, 0.99999994f, 10}, {{-9, 10}, 0.025f, -9},
        {{-9, 10}, 0.475f, 0},   {{5, 5}, 0.0f, 5},           {{5, 5}, 0.99999994f, 5},
        {{2.5f, 4.5f}, 0.0f, 2}, {{2.5f, 4.5f}, 0.99f, 5},    {{-15, 15}, 0.2f, -9},
    };
    for (const auto& [range, r, operand] : cases) {
        TestConsole t;
        t.backend.randoms({r});
        EXPECT_EQ(drawOperand(t.console, range), operand)
            << range.low << ".." << range.high << " r=" << r;
        EXPECT_EQ(t.backend.randomsTaken(), 1);
    }
}

}  // namespace
}  // namespace szamolas
