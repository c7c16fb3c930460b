/*
 * Calls showEvaluation with hand-made settings and counters and compares the rows it writes, then
 * checks gradeFor on its own. A table drives the arithmetic: correct answers are the last task
 * number less the wrong ones, the percentage is taken of the full task count, and the grade
 * follows from the percentage. A separate test fixes the colours, the cursor and the colour left
 * in force, on which the text printed next depends.
 */
#include <gtest/gtest.h>

#include "evaluation/evaluation_screen.h"
#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;
using testing::trimmedRow;

struct EvaluationCase {
    const char* name;
    float taskCount;
    float lastTaskNumber;
    float wrongCount;
    const char* elapsed;
    const char* time;     // row 6 value
    const char* correct;  // row 12 value
    // A share of the planned tasks, not of those reached: 5 reached with 1 wrong gives 4 correct,
    // and 4 of 20 is 20. Decimals are cut after the first, so 4 of 6 shows 66.6.
    const char* percent;  // row 14 value
    const char* grade;
};

// The exact cases sit on a grade limit and must get the higher grade. 149 of 300 is 49.66 percent,
// which stays at grade 1.
const EvaluationCase kCases[] = {
    {"20 with 3 wrong", 20, 20, 3, "000630", "06:30", "17", "85", "4"},
    {"4 of 6, cut not rounded", 6, 6, 2, "000105", "01:05", "4", "66.6", "3"},
    {"exactly 50", 20, 20, 10, "000100", "01:00", "10", "50", "2"},
    {"exactly 60", 20, 20, 8, "000100", "01:00", "12", "60", "3"},
    {"exactly 75", 20, 20, 5, "000100", "01:00", "15", "75", "4"},
    {"exactly 90", 20, 20, 2, "000100", "01:00", "18", "90", "5"},
    {"all right", 20, 20, 0, "000100", "01:00", "20", "100", "5"},
    {"none right", 20, 20, 20, "000100", "01:00", "0", "0", "1"},
    {"just below 50", 300, 300, 151, "002000", "20:00", "149", "49.6", "1"},
    {"time-out after 5 of 20", 20, 5, 1, "000211", "02:11", "4", "20", "1"},
    {"over an hour", 50, 50, 0, "010530", "05:30", "50", "100", "5"},
};

// The leading :: matters: inside szamolas a plain testing means the project's own namespace, which
// holds Layout and ByCaseName, not GoogleTest's.
class Evaluation : public ::testing::TestWithParam<EvaluationCase> {};

TEST_P(Evaluation, CountsPercentAndGrade) {
    const EvaluationCase& c = GetParam();
    TestConsole t;
    ExerciseSettings settings;
    settings.levelLabel = "4";
    settings.taskCount = c.taskCount;
    // The first counter runs one ahead of the last task number, as in the 6 and 5 of the layout
    // test below.
    DrillCounters counters{c.lastTaskNumber + 1, c.wrongCount, c.elapsed, c.lastTaskNumber};
    showEvaluation(t.console, settings, counters);
    const Screen& screen = t.console.screen();
    EXPECT_EQ(trimmedRow(screen, 6), std::string("      Eddig dolgoztál: ") + c.time);
    // substr(1) drops the first character of numberText's result, so that 20 is expected right
    // after the two spaces of the label.
    EXPECT_EQ(trimmedRow(screen, 8),
              "      Feladatok száma:  " + numberText(c.taskCount).substr(1));
    EXPECT_EQ(trimmedRow(screen, 10),
              "      Utolsó f. száma:  " + numberText(c.lastTaskNumber).substr(1));
    EXPECT_EQ(trimmedRow(screen, 12), std::string("      Helyes válasz:    ") + c.correct);
    EXPECT_EQ(trimmedRow(screen, 14), std::string("      Teljesített %:    ") + c.percent);
    EXPECT_EQ(trimmedRow(screen, 18), std::string("            Érdemjegy:  ") + c.grade);
}

INSTANTIATE_TEST_SUITE_P(Cases, Evaluation, ::testing::ValuesIn(kCases), testing::ByCaseName());

TEST(EvaluationScreen, WholeLayoutAndEndState) {
    TestConsole t;
    // The expected fill letter b is this colour pair, so changing it here means changing the
    // legend below.
    t.console.setColor(Color::Blue, Color::White);  // as the time-out screen leaves it
    ExerciseSettings settings;
    settings.levelLabel = "Saját";
    settings.taskCount = 20;
    // With 5 tasks reached and 1 wrong of 20 planned, the rows must show 4 correct, 20 percent and
    // grade 1.
    DrillCounters counters{6, 1, "000211", 5};
    showEvaluation(t.console, settings, counters);
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{
            {{'.', {Color::Black, Color::White}},
             {'#', {Color::White, Color::Black}},
             {'r', {Color::White, Color::Red}},
             {'b', {Color::Blue, Color::White}}},
            'b',
            {
                {2, "               Értékelés", std::string(13, 'b') + std::string(12, '.') + "b"},
                {4, "       Nehézségi fok:   Saját",
                 std::string(6, 'b') + std::string(16, '#') + "b" + std::string(7, '#') + "b"},
                {6, "      Eddig dolgoztál: 02:11", std::string(28, '.') + "b"},
                {8, "      Feladatok száma:  20", std::string(27, '.') + "b"},
                {10, "      Utolsó f. száma:  5", std::string(26, '.') + "b"},
                {12, "      Helyes válasz:    4", std::string(26, '.') + "b"},
                {14, "      Teljesített %:    20", std::string(27, '.') + "b"},
                {18, "            Érdemjegy:  1",
                 std::string(12, 'b') + std::string(10, 'r') + "bbrb"},
            }}));
    EXPECT_EQ(t.console.screen().cursorRow(), 21);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
    // The colour in force leaves no trace on the screen until something is written, so one
    // character is printed as a probe. It has to come after the layout check, because it changes
    // row 21.
    t.console.print("x");
    EXPECT_EQ(t.console.screen().cell(21, 1), (Cell{U'x', 4, 7, false})) << "red on white in force";
}

// The limits are 50, 60, 75 and 90. A score is not rounded before it is graded: 49.99 is still a 1
// and 89.99 still a 4.
TEST(EvaluationScreen, GradeThresholdsFallToTheHigherGrade) {
    const std::pair<float, const char*> cases[] = {
        {0, "1"},     {49.99f, "1"}, {50, "2"},     {59.99f, "2"}, {60, "3"},
        {74.9f, "3"}, {75, "4"},     {89.99f, "4"}, {90, "5"},     {100, "5"},
    };
    for (const auto& [score, grade] : cases) EXPECT_EQ(gradeFor(score), grade) << score;
}

}  // namespace
}  // namespace szamolas
