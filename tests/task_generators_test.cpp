#include <gtest/gtest.h>

#include <cmath>

#include "test_backend.h"
#include "drill/drill.h"
#include "screen_expect.h"

namespace szamolas {
namespace {

using testing::trimmedRow;

// Every operand range is -50..49, so the random number (v + 50.5) / 100
// draws exactly v.
float pick(int value) {
    return (static_cast<float>(value) + 50.5f) / 100.0f;
}
constexpr float kCoin0 = 0.25f, kCoin1 = 0.75f;
float fourWay(int k) {
    return (static_cast<float>(k) + 0.5f) / 4.0f;
}
float sixWay(int k) {
    return (static_cast<float>(k) + 0.5f) / 6.0f;
}

ExerciseSettings wideSettings() {
    ExerciseSettings settings;
    settings.levelLabel = "3";
    settings.taskCount = 20;
    settings.timeLimit = "999999";
    for (int kind = 0; kind < kTaskKindCount; ++kind) {
        for (int operand = 0; operand < operandCount(static_cast<TaskKind>(kind)); ++operand) {
            settings.ranges.setRange(static_cast<TaskKind>(kind), operand, {-50, 49});
        }
    }
    return settings;
}

struct TaskCase {
    const char* name;
    TaskKind kind;
    std::vector<float> randoms;
    const char* line;  // row 13 up to the prompt
    int answerColumn;
    float result;
};

const TaskCase kTaskCases[] = {
    {"product", TaskKind::Product, {pick(7), pick(8), kCoin1}, "    7 * 8 =", 15, 56},
    {"product swapped", TaskKind::Product, {pick(7), pick(8), kCoin0}, "    8 * 7 =", 15, 56},
    {"product negative", TaskKind::Product, {pick(-7), pick(8), kCoin1}, "   -7 * 8 =", 15, -56},
    {"sum", TaskKind::Sum, {pick(5), pick(-3), kCoin1}, "    5 +-3 =", 17, 2},
    {"sum swapped", TaskKind::Sum, {pick(5), pick(-3), kCoin0}, "   -3 + 5 =", 17, 2},
    {"product with sum, bracket first",
     TaskKind::ProductWithSum,
     {pick(4), pick(5), pick(6), kCoin1, kCoin1},
     "   ( 5 + 6 )* 4 =",
     22,
     44},
    {"product with sum, factor first, swapped",
     TaskKind::ProductWithSum,
     {pick(4), pick(5), pick(6), kCoin0, kCoin0},
     "    4 *( 6 + 5 ) =",
     22,
     44},
    {"two products, four-way 0",
     TaskKind::TwoProducts,
     {pick(2), pick(3), pick(4), pick(5), fourWay(0), kCoin0},
     "    3 * 2 + 4 * 5 =",
     25,
     26},
    {"two products, four-way 1",
     TaskKind::TwoProducts,
     {pick(2), pick(3), pick(4), pick(5), fourWay(1), kCoin0},
     "    2 * 3 + 5 * 4 =",
     25,
     26},
    {"two products, four-way 2, traded",
     TaskKind::TwoProducts,
     {pick(2), pick(3), pick(4), pick(5), fourWay(2), kCoin1},
     "    5 * 4 + 3 * 2 =",
     25,
     26},
    {"two products, four-way 3, traded",
     TaskKind::TwoProducts,
     {pick(2), pick(3), pick(4), pick(5), fourWay(3), kCoin1},
     "    4 * 5 + 2 * 3 =",
     25,
     26},
    {"product plus term, product first",
     TaskKind::ProductPlusTerm,
     {pick(6), pick(7), pick(-10), kCoin1, kCoin1},
     "    6 * 7 +-10 =",
     21,
     32},
    {"product plus term, term first, swapped",
     TaskKind::ProductPlusTerm,
     {pick(6), pick(7), pick(-10), kCoin0, kCoin0},
     "   -10 + 7 * 6 =",
     21,
     32},
    {"three-term sum 0",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(0)},
     "    1 + 2 + 3 =",
     23,
     6},
    {"three-term sum 1",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(1)},
     "    1 + 3 + 2 =",
     23,
     6},
    {"three-term sum 2",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(2)},
     "    2 + 1 + 3 =",
     23,
     6},
    {"three-term sum 3",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(3)},
     "    2 + 3 + 1 =",
     23,
     6},
    {"three-term sum 4",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(4)},
     "    3 + 1 + 2 =",
     23,
     6},
    {"three-term sum 5",
     TaskKind::ThreeTermSum,
     {pick(1), pick(2), pick(3), sixWay(5)},
     "    3 + 2 + 1 =",
     23,
     6},
    {"three-factor product",
     TaskKind::ThreeFactorProduct,
     {pick(2), pick(-3), pick(4), sixWay(4)},
     "    4 * 2 *-3 =",
     18,
     -24},
    {"product of sums",
     TaskKind::ProductOfSums,
     {pick(1), pick(2), pick(3), pick(4), fourWay(3), kCoin0},
     "   ( 1 + 2 )*( 3 + 4 )=",
     30,
     21},
    {"product of sums, four-way 2, traded",
     TaskKind::ProductOfSums,
     {pick(1), pick(2), pick(3), pick(-4), fourWay(2), kCoin1},
     "   (-4 + 3 )*( 2 + 1 )=",
     30,
     -3},
};

class TaskGenerators : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskGenerators, PoseTheTaskAtItsColumnAndTakeTheRightAnswer) {
    const TaskCase& c = GetParam();
    TestConsole t;
    t.backend.randoms(c.randoms);
    float seenResult = NAN;
    t.backend.whenWaiting([&](const Screen& screen) {
        EXPECT_EQ(
            trimmedRow(screen, 13),
            std::string(c.line) + std::string(c.answerColumn - 1 - textLength(c.line), ' ') + "?");
        EXPECT_EQ(screen.cursorRow(), 13);
        EXPECT_EQ(screen.cursorCol(), c.answerColumn + 2);
        seenResult = c.result;
        t.backend.line(numberText(c.result));
    });
    ExerciseSettings settings = wideSettings();
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, c.kind);
    EXPECT_EQ(t.backend.randomsTaken(), static_cast<int>(c.randoms.size()))
        << "every random number is drawn before the task shows, and no more";
    EXPECT_EQ(counters.wrongCount, 0) << "the result is " << c.result;
    EXPECT_EQ(seenResult, c.result);
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndForm, TaskGenerators, ::testing::ValuesIn(kTaskCases),
                         testing::ByCaseName());

struct AnswerCase {
    std::vector<float> randoms;  // a product
    std::vector<std::string> entries;
    float wrongCount;
};

TEST(TaskAnswers, ZeroIsNoAnswerUnlessTheResultIsZero) {
    const AnswerCase cases[] = {
        {{pick(7), pick(8), kCoin1}, {"0", "", "56"}, 0},
        {{pick(7), pick(8), kCoin1}, {"0", "55"}, 1},
        {{pick(0), pick(8), kCoin1}, {""}, 0},
        {{pick(0), pick(8), kCoin1}, {"0"}, 0},
        {{pick(0), pick(8), kCoin1}, {"-0"}, 0},
        {{pick(0), pick(8), kCoin1}, {"3"}, 1},
        {{pick(3), pick(4), kCoin1}, {"12.0"}, 0},
        {{pick(3), pick(4), kCoin1}, {"12.5"}, 1},
        {{pick(3), pick(4), kCoin1}, {"1.2e1"}, 0},
        {{pick(-3), pick(4), kCoin1}, {"x", "-12"}, 0},
    };
    for (const auto& [randoms, entries, wrongCount] : cases) {
        TestConsole t;
        t.backend.randoms(randoms);
        for (const auto& entry : entries) t.backend.line(entry);
        ExerciseSettings settings = wideSettings();
        DrillCounters counters{1, 0, "", 0};
        poseTask(t.console, settings, counters, TaskKind::Product);
        EXPECT_EQ(counters.wrongCount, wrongCount) << entries.back();
        EXPECT_EQ(t.backend.pendingScript(), 0u) << entries.back();
    }
}

TEST(TaskAnswers, ARepeatedPromptStandsInTheSamePlace) {
    TestConsole t;
    t.backend.randoms({pick(7), pick(8), kCoin1}).line("0");
    int waits = 0;
    t.backend.whenWaiting([&](const Screen& screen) {
        ++waits;
        EXPECT_EQ(trimmedRow(screen, 13), "    7 * 8 =   ?");
        EXPECT_EQ(trimmedRow(screen, 14), "");
        t.backend.line("56");
    });
    ExerciseSettings settings = wideSettings();
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, TaskKind::Product);
    EXPECT_EQ(waits, 1);
}

TEST(TaskAnswers, ResultsBeyondSinglePrecisionNeverMatchAndNeverHang) {
    TestConsole t;
    ExerciseSettings settings = wideSettings();
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 0, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 1, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 2, {-2, -2});
    settings.ranges.setRange(TaskKind::Sum, 0, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::Sum, 1, {3e38f, 3e38f});
    t.backend.randoms({0.5f, 0.5f, 0.5f, 0.0f}).line("0").line("5");
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, TaskKind::ThreeFactorProduct);
    EXPECT_EQ(counters.wrongCount, 1);
    EXPECT_EQ(trimmedRow(t.console.screen(), 17), " A helyes eredmény=-∞");
    t.backend.randoms({0.0f, 0.5f, 0.0f}).line("0").line("1");
    poseTask(t.console, settings, counters, TaskKind::Sum);
    EXPECT_EQ(counters.wrongCount, 2);
    EXPECT_EQ(trimmedRow(t.console.screen(), 17), " A helyes eredmény= ∞");
}

}  // namespace
}  // namespace szamolas
