#include "settings/custom_ranges.h"

#include <gtest/gtest.h>

#include "screen_expect.h"
#include "settings/level_presets.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;
using testing::trimmedRow;

// The 24 answers in the order the dialogue asks them, and the bounds each fills.
struct Answer {
    const char* typed;
    int lowBound;
    float low;
    float high;
};

const Answer kAnswers[] = {
    {"1,2", 0, 1, 2},           {"3,4", 2, 3, 4},  // A*B
    {"11,3", 4, 3, 11},         {"5,5", 6, 5, 5},  // A+B
    {"-7,7", 8, -7, 7},         {"7,-7", 10, -7, 7},   {"2.5,4.5", 12, 2.5f, 4.5f},
    {"21,22", 14, 21, 22},      {"23,24", 16, 23, 24}, {"25,26", 18, 25, 26},
    {"27,28", 20, 27, 28},  // A*B+C*D
    {"41,42", 40, 41, 42},      {"43,44", 42, 43, 44}, {"45,46", 44, 45, 46},
    {"47,48", 46, 47, 48},  // (A+B)*(C+D), fifth on the screen, last in the table
    {"31,32", 22, 31, 32},      {"33,34", 24, 33, 34}, {"35,36", 26, 35, 36},  // A*B+C
    {"51,52", 28, 51, 52},      {"53,54", 30, 53, 54}, {"55,56", 32, 55, 56},  // A+B+C
    {"-1e3 , 0", 34, -1000, 0}, {"0,0", 36, 0, 0},     {"", 38, 0, 0},         // A*B*C
};

TEST(CustomRanges, EachAnswerFillsItsRangeInScreenOrder) {
    TestConsole t;
    for (const Answer& answer : kAnswers) t.backend.line(answer.typed);
    ExerciseSettings settings{
        .levelLabel = "5", .taskCount = 30, .timeLimit = "000630", .ranges = {}};
    applyLevelPreset(settings, 5);
    enterCustomRanges(t.console, settings);
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    for (const Answer& answer : kAnswers) {
        EXPECT_EQ(settings.ranges.bound(answer.lowBound), answer.low) << answer.typed;
        EXPECT_EQ(settings.ranges.bound(answer.lowBound + 1), answer.high) << answer.typed;
    }
    EXPECT_EQ(settings.levelLabel, "5") << "the flow sets the label";
    EXPECT_EQ(settings.taskCount, 30);
    EXPECT_EQ(settings.timeLimit, "000630");
}

// The sheet as written from a cleared screen, before anything scrolls.
const std::vector<testing::Row> kFirstRows = {
    {4, " Az értékekeket vesszővel elválasztva"},
    {5, " írjuk egymás után! Például: 3,11"},
    {8, "   A*B típusú feladat"},
    {10, "  Alegkisebb és legnagyobb értéke"},
    {11, " 1,2"},
    {12, "  Blegkisebb és legnagyobb értéke"},
    {13, " 3,4"},
    {15, "   A+B típusú feladat"},
    {17, "  Alegkisebb és legnagyobb értéke"},
    {18, " ? 11,3"},
    {19, "  Blegkisebb és legnagyobb értéke"},
    {20, " ? 5,5"},
    {22, "   A*(B+C) ILLETVE (B+C)*A"},
    {23, "   típusú feladat"},
    {25, "  Alegkisebb és legnagyobb értéke"},
    {26, " ?"},
};

std::vector<testing::Row> sheetRows(int top, int bottom, int shift, const char* typing) {
    std::vector<testing::Row> rows;
    for (const auto& row : kFirstRows) {
        if (row.row < top || row.row > bottom) continue;
        rows.push_back({row.row - shift, row.row == bottom ? typing : row.text});
    }
    return rows;
}

TEST(CustomRanges, FirstScreenfulAndTheQuestionMarkRule) {
    TestConsole t;
    std::vector<Screen> beforeAnswer;
    t.backend.whenWaiting([&](const Screen& screen) {
        beforeAnswer.push_back(screen);
        if (beforeAnswer.size() <= std::size(kAnswers)) {
            t.backend.line(kAnswers[beforeAnswer.size() - 1].typed);
        }
    });
    ExerciseSettings settings;
    enterCustomRanges(t.console, settings);
    ASSERT_EQ(beforeAnswer.size(), std::size(kAnswers));
    const Layout::Legend legend = {{'.', {Color::Blue, Color::White}}};
    // Waiting for the first answer: a lone blank as prompt, the cursor right after it.
    EXPECT_TRUE(screenMatches(beforeAnswer[0], Layout{legend, '.', sheetRows(4, 11, 0, "")}));
    EXPECT_EQ(beforeAnswer[0].cursorCol(), 2);
    EXPECT_EQ(beforeAnswer[2].cursorCol(), 4) << "from the third answer on, a blank and \"? \"";
    EXPECT_TRUE(screenMatches(beforeAnswer[3], Layout{legend, '.', sheetRows(4, 20, 0, " ?")}));
    // The fifth answer's line is the first to pass the bottom row.
    EXPECT_TRUE(screenMatches(beforeAnswer[4], Layout{legend, '.', sheetRows(4, 26, 1, " ?")}));
}

TEST(CustomRanges, WritesSeventySixLinesFromRowFourAndScrolls) {
    TestConsole t;
    for (const Answer& answer : kAnswers) t.backend.line(answer.typed);
    ExerciseSettings settings;
    enterCustomRanges(t.console, settings);
    // 76 lines from row 4: the last one ended on row 79 of an endless sheet, so the
    // screen scrolled 55 times and the last answer stands on row 24.
    EXPECT_EQ(t.console.screen().cursorRow(), 25);
    EXPECT_EQ(trimmedRow(t.console.screen(), 24), " ?");
    EXPECT_EQ(trimmedRow(t.console.screen(), 23), "  Clegkisebb és legnagyobb értéke");
    EXPECT_EQ(trimmedRow(t.console.screen(), 17), "   A*B*C típusú feladat");
}

}  // namespace
}  // namespace szamolas
