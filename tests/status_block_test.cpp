/*
 * Checks the status block drawn above a task and the feedback shown after a wrong answer. The
 * status cases feed settings, counters and a clock text to the drawing function and compare text
 * and colours with the expected rows. The feedback tests call the wrong-answer function directly
 * and watch the counter, the virtual time and the console clock together, because the pause must
 * take real waiting time without being charged to the user's clock.
 */
#include "drill/status_block.h"

#include <gtest/gtest.h>

#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::Row;
using testing::screenMatches;

struct StatusCase {
    const char* name;
    ExerciseSettings settings;
    // No count of right answers is passed in. It is expected to be the task number less one, less
    // the wrong answers: task 6 with 1 wrong gives 4, task 12 with 3 wrong gives 8.
    DrillCounters counters;
    // Set on the console as hh:mm:ss, while the block shows the last two parts, so 01:02:03
    // appears as 02:03.
    const char* clock;
    bool firstTask;  // cleared in 0 on 15, as the drill loop leaves it
    std::vector<Row> rows;
};

// The limit is a six-digit hhmmss text: 000630 is shown as 06:30 and 013000 as 30:00, without the
// hour. The value 999999 is shown as V, padded so that the elapsed time keeps its column.
ExerciseSettings settingsWith(const char* label, float taskCount, const char* limit) {
    ExerciseSettings settings;
    settings.levelLabel = label;
    settings.taskCount = taskCount;
    settings.timeLimit = limit;
    return settings;
}

DrillCounters countersAt(float taskNumber, float wrongCount) {
    DrillCounters counters;
    counters.taskNumber = taskNumber;
    counters.wrongCount = wrongCount;
    return counters;
}

// '#' white on black, '.' black on white, 'x' black on bright white (first clearing).
const StatusCase kStatusCases[] = {
    {"first task without limit",
     settingsWith("3", 20, "999999"),
     countersAt(1, 0),
     "00:00:00",
     true,
     {
         {2, "           Nehézségi fok: 3", "xxxxxxxxxx##################x"},
         {4, " Eddig számolhatsz: V     Eltelt: 00:00",
          std::string(22, '.') + "xxxx" + std::string(13, '.') + "x"},
         {6, " Kérdésszám: 20/ 1.", std::string(19, '.') + "x"},
         {7, " Jó válasz: 0", std::string(14, '.') + "x"},
         {8, " Rossz válasz: 0", std::string(17, '.') + "x"},
     }},
    {"after a wrong answer to task 5",
     settingsWith("3", 20, "000630"),
     countersAt(6, 1),
     "00:04:07",
     false,
     {
         {2, "           Nehézségi fok: 3", "..........##################."},
         {4, " Eddig számolhatsz: 06:30 Eltelt: 04:07"},
         {6, " Kérdésszám: 20/ 6."},
         {7, " Jó válasz: 4"},
         {8, " Rossz válasz: 1"},
     }},
    {"hours are never shown",
     settingsWith("8", 50, "013000"),
     countersAt(12, 3),
     "01:02:03",
     false,
     {
         {2, "           Nehézségi fok: 8", "..........##################."},
         {4, " Eddig számolhatsz: 30:00 Eltelt: 02:03"},
         {6, " Kérdésszám: 50/ 12."},
         {7, " Jó válasz: 8"},
         {8, " Rossz válasz: 3"},
     }},
    {"custom ranges",
     settingsWith("Saját", 4, "999999"),
     countersAt(2, 0),
     "00:00:09",
     false,
     {
         {2, "           Nehézségi fok: Saját", "..........######################."},
         {4, " Eddig számolhatsz: V     Eltelt: 00:09"},
         {6, " Kérdésszám: 4/ 2."},
         {7, " Jó válasz: 1"},
         {8, " Rossz válasz: 0"},
     }},
};

// Each table entry runs as a test of its own, with a fresh console.
class StatusBlock : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBlock, RowsAndColours) {
    const StatusCase& c = GetParam();
    TestConsole t;
    // The background in force before drawing is what unprinted cells keep. On the first task it is
    // bright white, so the expected colours show which cells were really printed: in row 4 the
    // four cells before the elapsed time are skipped, and in rows 7 and 8 one space follows the
    // number.
    t.console.setColor(Color::Black, c.firstTask ? Color::BrightWhite : Color::White);
    // Gives the drawing something to clear: this text lands in row 1, for which no case expects
    // any content.
    t.console.print("leftover of the last task");
    t.console.setClock(c.clock);
    drawStatusBlock(t.console, c.settings, c.counters);
    EXPECT_TRUE(
        screenMatches(t.console.screen(), Layout{{{'#', {Color::White, Color::Black}},
                                                  {'.', {Color::Black, Color::White}},
                                                  {'x', {Color::Black, Color::BrightWhite}}},
                                                 c.firstTask ? 'x' : '.',
                                                 c.rows}));
    EXPECT_EQ(t.console.screen().cursorRow(), 13);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBlock, ::testing::ValuesIn(kStatusCases),
                         testing::ByCaseName());

struct FeedbackCase {
    // A result that is not negative is printed with a space in the sign's place, so 56 appears as
    // "= 56" and -12 as "=-12".
    float result;
    const char* row17;
};

TEST(WrongAnswer, ShowsTheResultAndGivesThePauseBack) {
    const FeedbackCase cases[] = {{56, " A helyes eredmény= 56"},
                                  {-12, " A helyes eredmény=-12"},
                                  {0, " A helyes eredmény= 0"}};
    for (const auto& [result, row17] : cases) {
        TestConsole t;
        t.console.setColor(Color::Black, Color::White);
        t.console.clearScreen();
        t.console.setClock("00:02:10");
        // The cursor row decides where the feedback goes. From row 14 the message is two rows down
        // in 16, the result in 17, and the cursor ends in 18.
        t.console.locate(14, 1);
        // Starts with two wrong answers, so the expected 3 shows that the counter is raised by one
        // and not just set.
        DrillCounters counters{5, 2, "", 0};
        showWrongAnswer(t.console, counters, result);
        EXPECT_EQ(counters.wrongCount, 3);
        // Virtual time starts at 1000, so the pause lasts 8 seconds when no key comes.
        EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1008) << "the full pause without a key";
        EXPECT_EQ(t.console.readClock(), "00:02:10") << "the pause is not charged";
        EXPECT_TRUE(
            screenMatches(t.console.screen(), Layout{{{'.', {Color::Black, Color::White}}},
                                                     '.',
                                                     {{16, "      Rossz válasz !"}, {17, row17}}}));
        EXPECT_EQ(t.console.screen().cursorRow(), 18);
    }
}

TEST(WrongAnswer, AKeyEndsThePauseAndTheClockIsStillSetBack) {
    TestConsole t;
    t.console.setClock("00:00:30");
    // The key arrives 3 seconds into the 8-second pause, so the pause must end at 1003.
    t.backend.idle(Seconds{3}).keys("x");
    DrillCounters counters{1, 0, "", 0};
    showWrongAnswer(t.console, counters, 7);
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1003);
    EXPECT_EQ(t.backend.pendingScript(), 0u) << "the key that ended the pause is used up";
    EXPECT_EQ(t.console.readClock(), "00:00:30");
    // The clock is set back but keeps running: 5 more seconds take it from 00:00:30 to 00:00:35.
    t.console.sleepSeconds(Seconds{5});
    EXPECT_EQ(t.console.readClock(), "00:00:35");
}

}  // namespace
}  // namespace szamolas
