// A short run on every built-in level, played from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "pupil_steps.h"
#include "settings/exercise_settings.h"
#include "settings/level_presets.h"

namespace szamolas::e2e {
namespace {

const std::map<std::string, TaskKind> kKindOfShape = {
    {"n*n", TaskKind::Product},
    {"n+n", TaskKind::Sum},
    {"(n+n)*n", TaskKind::ProductWithSum},
    {"n*(n+n)", TaskKind::ProductWithSum},
    {"n*n+n*n", TaskKind::TwoProducts},
    {"n*n+n", TaskKind::ProductPlusTerm},
    {"n+n*n", TaskKind::ProductPlusTerm},
    {"n+n+n", TaskKind::ThreeTermSum},
    {"n*n*n", TaskKind::ThreeFactorProduct},
    {"(n+n)*(n+n)", TaskKind::ProductOfSums},
};

// The operands on the screen are shuffled, so each may stand for any letter;
// some order of them must fit the level's range for each letter.
::testing::AssertionResult drawnFromLevel(const PosedTask& posed, int level) {
    const auto kind = kKindOfShape.find(posed.task.shape);
    if (kind == kKindOfShape.end()) return ::testing::AssertionFailure() << posed.line;
    ExerciseSettings settings;
    applyLevelPreset(settings, level);
    const std::vector<double>& operands = posed.task.operands;
    if (static_cast<int>(operands.size()) != operandCount(kind->second)) {
        return ::testing::AssertionFailure() << "wrong operand count: " << posed.line;
    }
    std::vector<int> letters(operands.size());
    std::iota(letters.begin(), letters.end(), 0);
    do {
        bool fits = true;
        for (size_t i = 0; i < operands.size(); ++i) {
            const OperandRange range = settings.ranges.range(kind->second, letters[i]);
            const auto value = static_cast<float>(operands[i]);
            fits = fits && value >= range.low && value <= range.high;
        }
        if (fits) return ::testing::AssertionSuccess();
    } while (std::next_permutation(letters.begin(), letters.end()));
    return ::testing::AssertionFailure()
           << "operands of \"" << posed.line << "\" outside the ranges of level " << level;
}

struct LevelCase {
    const char* name;
    int level;
    int taskCount;
    int wrongTask;  // the one answered wrong
    const char* percent;
    const char* grade;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

class LevelRun : public ::testing::TestWithParam<LevelCase> {};

// One wrong answer and one task first answered 0; the evaluation counts the
// rest as correct.
TEST_P(LevelRun, EvaluatesTheAnswersGiven) {
    const LevelCase& c = GetParam();
    const std::string level = std::to_string(c.level);
    TmuxDriver pupil(kProgram, {});
    startRun(pupil, level, c.taskCount);
    bool zeroTried = false;
    const std::vector<Answer> given =
        playTasks(pupil, level, c.taskCount, [&](int number, const PosedTask& posed) {
            EXPECT_TRUE(drawnFromLevel(posed, c.level));
            // The first quarter of a run has products and sums only.
            if (number <= c.taskCount / 4) {
                EXPECT_TRUE(posed.task.shape == "n*n" || posed.task.shape == "n+n") << posed.line;
            }
            if (number == c.wrongTask) return Answer::Wrong;
            // A 0 is no answer only while the result is not 0.
            if (!zeroTried && posed.task.result != 0) {
                zeroTried = true;
                return Answer::ZeroFirst;
            }
            return Answer::Right;
        });
    ASSERT_EQ(static_cast<int>(given.size()), c.taskCount);
    EXPECT_TRUE(zeroTried) << "every result was 0";
    expectEvaluation(pupil, {level, given, c.taskCount - 1, c.percent, c.grade});
}

INSTANTIATE_TEST_SUITE_P(Presets, LevelRun,
                         ::testing::Values(LevelCase{"Level1", 1, 5, 2, "80", "4"},
                                           LevelCase{"Level2", 2, 4, 4, "75", "4"},
                                           LevelCase{"Level3", 3, 5, 1, "80", "4"},
                                           LevelCase{"Level4", 4, 4, 3, "75", "4"},
                                           LevelCase{"Level5", 5, 5, 5, "80", "4"},
                                           LevelCase{"Level6", 6, 4, 2, "75", "4"},
                                           LevelCase{"Level7", 7, 5, 4, "80", "4"},
                                           LevelCase{"Level8", 8, 4, 1, "75", "4"}),
                         ByName());

}  // namespace
}  // namespace szamolas::e2e
