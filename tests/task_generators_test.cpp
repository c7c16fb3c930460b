/*
 * Poses tasks of every kind with scripted random numbers and typed answers, then checks the
 * screen, the prompt position and the count of wrong answers. Operand draws come first in each
 * script and the draws that decide the written order follow, so a script's order matters as much
 * as its values. A callback that runs when the console waits for input inspects the finished task
 * and then types the answer. Later tests cover answers that count as none, overflowing results,
 * and operands so wide that the prompt has to move down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "drill/pose_task.h"
#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::trimmedRow;

// Every operand range is -50..49, so the random number (v + 50.5) / 100
// draws exactly v.
float pick(int value) {
    return (static_cast<float>(value) + 50.5f) / 100.0f;
}
// The middles of the lower and upper half. In a single product or sum, kCoin1 keeps the operands
// as drawn and kCoin0 swaps them. In the kinds with two pairs it is kCoin1 that trades the pairs.
constexpr float kCoin0 = 0.25f, kCoin1 = 0.75f;
// The middle of quarter k. The choice covers the order inside two pairs: 0 swaps the first pair, 1
// swaps the second, 2 swaps both and 3 keeps both.
float fourWay(int k) {
    return (static_cast<float>(k) + 0.5f) / 4.0f;
}
// The middle of sixth k. The six orders of three operands come in dictionary order: 0 is 1 2 3, 1
// is 1 3 2, and 5 is 3 2 1.
float sixWay(int k) {
    return (static_cast<float>(k) + 0.5f) / 6.0f;
}

// Gives every operand of every kind the range that pick() is built for. Changing the limits here
// without changing pick() would make the scripted draws land on other values.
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
    // In the order they are consumed: the operands first, then the draws for the written order.
    std::vector<float> randoms;
    const char* line;  // row 13 up to the prompt
    // Counted from 1, the column of the question mark. It is the same for all forms of one kind in
    // the table, however the operands are ordered.
    int answerColumn;
    // Used twice: it is typed as the answer, and it must be accepted as right.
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
    int answersAsked = 0;
    // Runs while the task waits for input, which is the moment when the whole line and the prompt
    // are on the screen.
    t.backend.whenWaiting([&](const Screen& screen) {
        ++answersAsked;
        // Pads the line up to the prompt column. "    7 * 8 =" has 11 characters and the prompt is
        // in column 15, so 15 - 1 - 11 = 3 spaces come before the question mark.
        EXPECT_EQ(
            trimmedRow(screen, 13),
            std::string(c.line) + std::string(c.answerColumn - 1 - textLength(c.line), ' ') + "?");
        EXPECT_EQ(screen.cursorRow(), 13);
        // Typing starts two columns after the question mark, with one space between.
        EXPECT_EQ(screen.cursorCol(), c.answerColumn + 2);
        // The answer is queued only now, so the task cannot be finished before its screen has been
        // checked.
        t.backend.line(numberText(c.result));
    });
    ExerciseSettings settings = wideSettings();
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, c.kind);
    // Checked against the length of the script, so an extra or a missing draw fails even when the
    // line looks right.
    EXPECT_EQ(t.backend.randomsTaken(), static_cast<int>(c.randoms.size()))
        << "every random number is drawn before the task shows, and no more";
    EXPECT_EQ(counters.wrongCount, 0) << "the result is " << c.result;
    // Once: the screen above was looked at, and the right answer was taken at once.
    EXPECT_EQ(answersAsked, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndForm, TaskGenerators, ::testing::ValuesIn(kTaskCases),
                         testing::ByCaseName());

struct AnswerCase {
    std::vector<float> randoms;  // a product
    // Typed one after another. Those before the last are expected to be asked again without being
    // counted as wrong.
    std::vector<std::string> entries;
    float wrongCount;
};

TEST(TaskAnswers, ZeroIsNoAnswerUnlessTheResultIsZero) {
    // With a result of 56, "0" and an empty line only repeat the question, and so does "x" where
    // the result is -12. With a result of 0, the empty line, "0" and "-0" are all right answers.
    // Answers are compared as numbers, so "12.0" and "1.2e1" both match 12, while "12.5" is wrong.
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
        // Every scripted entry must have been read, which proves that the earlier ones did not end
        // the task.
        EXPECT_EQ(t.backend.pendingScript(), 0u) << entries.back();
    }
}

TEST(TaskAnswers, ARepeatedPromptStandsInTheSamePlace) {
    TestConsole t;
    // The "0" is already queued when the question is first asked, so the callback does not run
    // until the repeated prompt finds nothing left to read.
    t.backend.randoms({pick(7), pick(8), kCoin1}).line("0");
    int waits = 0;
    t.backend.whenWaiting([&](const Screen& screen) {
        ++waits;
        // A single question mark in its usual column, with the typed 0 gone and nothing spilled
        // into row 14.
        EXPECT_EQ(trimmedRow(screen, 13), "    7 * 8 =   ?");
        EXPECT_EQ(trimmedRow(screen, 14), "");
        t.backend.line("56");
    });
    ExerciseSettings settings = wideSettings();
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, TaskKind::Product);
    // One wait in all, for the second prompt. Another would mean that 56 was not accepted.
    EXPECT_EQ(waits, 1);
}

TEST(TaskAnswers, ResultsBeyondSinglePrecisionNeverMatchAndNeverHang) {
    TestConsole t;
    ExerciseSettings settings = wideSettings();
    // A range with equal ends yields its one value whatever is drawn. The largest float is about
    // 3.4e38, so 3e38 * 3e38 overflows, and the factor -2 makes the result minus infinity.
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 0, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 1, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::ThreeFactorProduct, 2, {-2, -2});
    // 3e38 + 3e38 = 6e38 is also past the largest float, this time with a plus sign.
    settings.ranges.setRange(TaskKind::Sum, 0, {3e38f, 3e38f});
    settings.ranges.setRange(TaskKind::Sum, 1, {3e38f, 3e38f});
    // Three operand draws and one for the order. The "0" is no answer here, since the result is
    // not zero, and the "5" then counts as wrong.
    t.backend.randoms({0.5f, 0.5f, 0.5f, 0.0f}).line("0").line("5");
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, TaskKind::ThreeFactorProduct);
    EXPECT_EQ(counters.wrongCount, 1);
    // The long task line moved the answer to row 14, and the feedback one row down.
    EXPECT_EQ(trimmedRow(t.console.screen(), 18), " A helyes eredmény=-∞");
    t.backend.randoms({0.0f, 0.5f, 0.0f}).line("0").line("1");
    poseTask(t.console, settings, counters, TaskKind::Sum);
    // The counters are carried over from the first task, so the second wrong answer makes 2.
    EXPECT_EQ(counters.wrongCount, 2);
    EXPECT_EQ(trimmedRow(t.console.screen(), 18), " A helyes eredmény= ∞");
}

// ---------------------------------------------------------------------------
// Wide custom ranges

struct WideCase {
    const char* name;
    TaskKind kind;
    std::vector<float> operands;    // each range holds this one value
    std::vector<float> randoms;     // the shuffle draws
    std::vector<std::string> rows;  // rows 13 to 15 while the answer is asked
    // Where the question mark is expected. It keeps the kind's usual place if there is room, and
    // otherwise moves to column 1 of the row below the end of the task.
    int promptRow;
    int promptCol;
    float result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WideCase. It prints the case name in place of a dump of the object.
void PrintTo(const WideCase& c, std::ostream* out) {
    *out << c.name;
}

// "    99 * 99 =" has 13 characters and leaves column 15 free, while "    153 * 739 =" has 15 and
// fills it, so its prompt moves to row 14. The last case fills all 40 columns of row 13 and
// continues in row 14, which pushes the prompt to row 15. Its result is computed in double and
// narrowed to float once at the end.
const WideCase kWideCases[] = {
    // The longest line of two-digit products still ends left of column 15.
    {"line that fits keeps the column",
     TaskKind::Product,
     {99, 99},
     {kCoin1},
     {"    99 * 99 = ?", "", ""},
     13,
     15,
     9801},
    {"line reaching the column",
     TaskKind::Product,
     {153, 739},
     {kCoin1},
     {"    153 * 739 =", "?", ""},
     14,
     1,
     113067},
    {"four-digit sums of a product",
     TaskKind::ProductOfSums,
     {2319, 1383, 4036, 3706},
     {fourWay(3), kCoin0},
     {"   ( 2319 + 1383 )*( 4036 + 3706 )=", "?", ""},
     14,
     1,
     (2319 + 1383) * (4036 + 3706)},
    // The line ends at column 29, but nine digits do not fit after column 31.
    {"result too long for the column",
     TaskKind::ProductOfSums,
     {9999999, 9, 9, 9},
     {fourWay(3), kCoin0},
     {"   ( 9999999 + 9 )*( 9 + 9 )=", "?", ""},
     14,
     1,
     180000144},
    {"line longer than the row",
     TaskKind::TwoProducts,
     {1234567, 7654321, 2345678, 8765432},
     {fourWay(3), kCoin0},
     {"    1234567 * 7654321 + 2345678 * 876543", "2 =", "?"},
     15,
     1,
     float(1234567.0 * 7654321.0 + 2345678.0 * 8765432.0)},
};

class WideRanges : public ::testing::TestWithParam<WideCase> {};

// The whole task stays readable, and the whole result can be typed and counts.
TEST_P(WideRanges, KeepTheTaskWholeAndTheResultTypeable) {
    const WideCase& c = GetParam();
    TestConsole t;
    ExerciseSettings settings = wideSettings();
    for (size_t letter = 0; letter < c.operands.size(); ++letter) {
        // Both ends are the same value, so the operand is fixed and the case controls the line's
        // exact width.
        settings.ranges.setRange(c.kind, static_cast<int>(letter),
                                 {c.operands[letter], c.operands[letter]});
    }
    // One draw per operand has to come before the shuffle draws. The 0.5 is arbitrary, as each
    // range holds a single value.
    std::vector<float> randoms(c.operands.size(), 0.5f);
    randoms.insert(randoms.end(), c.randoms.begin(), c.randoms.end());
    t.backend.randoms(randoms);
    // The largest float has 39 digits before the point, so even with a sign and the closing zero
    // the text fits.
    char typed[64];
    // Writes every digit without an exponent, so the test types the result at its full width.
    std::snprintf(typed, sizeof typed, "%.0f", double(c.result));
    int answersAsked = 0;
    t.backend.whenWaiting([&](const Screen& screen) {
        ++answersAsked;
        for (int row = 13; row <= 15; ++row) {
            EXPECT_EQ(trimmedRow(screen, row), c.rows[row - 13]) << "row " << row;
        }
        EXPECT_EQ(screen.cursorRow(), c.promptRow);
        EXPECT_EQ(screen.cursorCol(), c.promptCol + 2);
        // Typing begins at promptCol + 2, so the last digit stands in promptCol + 1 + length,
        // which must not pass the last column. For 9801 at column 15 the check is 17 + 4 = 21
        // against 41.
        EXPECT_LE(c.promptCol + 2 + static_cast<int>(std::strlen(typed)), Screen::kCols + 1)
            << "no room for " << typed;
        t.backend.line(typed);
    });
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, c.kind);
    EXPECT_EQ(answersAsked, 1);
    EXPECT_EQ(counters.wrongCount, 0) << typed;
}

INSTANTIATE_TEST_SUITE_P(Layouts, WideRanges, ::testing::ValuesIn(kWideCases),
                         testing::ByCaseName());

// After a moved prompt, the feedback keeps its shape below the answer.
TEST(WideRanges, WrongAnswerFeedbackFollowsAMovedPrompt) {
    TestConsole t;
    ExerciseSettings settings = wideSettings();
    settings.ranges.setRange(TaskKind::Product, 0, {153, 153});
    settings.ranges.setRange(TaskKind::Product, 1, {739, 739});
    // The result is 153 * 739 = 113067, so "1" is a wrong answer typed at the moved prompt.
    t.backend.randoms({0.5f, 0.5f, kCoin1}).line("1");
    DrillCounters counters{1, 0, "", 0};
    poseTask(t.console, settings, counters, TaskKind::Product);
    EXPECT_EQ(counters.wrongCount, 1);
    const Screen& screen = t.console.screen();
    EXPECT_EQ(trimmedRow(screen, 13), "    153 * 739 =");
    EXPECT_EQ(trimmedRow(screen, 14), "? 1");
    // The two rows under the answer stay empty, as they do with an unmoved prompt. With the answer
    // one row lower, the message is in row 17 and the result in row 18, instead of 16 and 17.
    EXPECT_EQ(trimmedRow(screen, 15), "");
    EXPECT_EQ(trimmedRow(screen, 16), "");
    EXPECT_EQ(trimmedRow(screen, 17), "      Rossz válasz !");
    EXPECT_EQ(trimmedRow(screen, 18), " A helyes eredmény= 113067");
}

}  // namespace
}  // namespace szamolas
