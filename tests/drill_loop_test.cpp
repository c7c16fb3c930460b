/*
 * Plays whole drills against a scripted console and checks which kinds of task are posed, when the
 * time limit ends the run and what the counters hold afterwards. A test sets up the backend's
 * random numbers and a simulated pupil or waiting callback first, because runDrill returns only
 * when the drill is over. Thinking time is virtual, so an hour costs nothing. The kind of a task
 * is read from the column where its answer is typed, and the last argument of runDrill is the
 * number of opening tasks, which come before the mixed ones.
 */
#include "drill/drill_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pupil.h"
#include "screen_expect.h"
#include "settings/level_presets.h"
#include "task_reader.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::Pupil;
using testing::screenMatches;

// The answer column tells the kinds apart.
constexpr int kProductColumn = 15, kSumColumn = 17, kProductWithSumColumn = 22,
              kTwoProductsColumn = 25, kProductPlusTermColumn = 21, kThreeTermSumColumn = 23,
              kThreeFactorProductColumn = 18, kProductOfSumsColumn = 30;

// The limit is six digits, hours, minutes and seconds: "000010" is ten seconds, while "999999"
// stands for no limit. The ranges start out empty, so the preset has to be applied before a drill
// can draw operands.
ExerciseSettings levelOne(float taskCount, const char* limit) {
    ExerciseSettings settings{
        .levelLabel = "1", .taskCount = taskCount, .timeLimit = limit, .ranges = {}};
    applyLevelPreset(settings, 1);
    return settings;
}

// One random number r and the answer column it must lead to, in the opening or the mixed phase.
struct KindDrawCase {
    bool opening;
    float r;
    int column;
};

// The values sit on both sides of the steps in the tables. Opening tasks turn from product to sum
// at 2/3. Mixed tasks behave as elevenths: three for products, two for sums and one for each other
// kind, so 0.2727 is below 3/11 and 0.2728 above it, and 0.55 * 11 = 6.05 falls in the seventh
// share.
TEST(DrillLoop, DrawTablesOfBothPhases) {
    const KindDrawCase cases[] = {
        {true, 0.0f, kProductColumn},
        {true, 0.6666f, kProductColumn},
        {true, 0.6667f, kSumColumn},
        {true, 0.99999994f, kSumColumn},
        {false, 0.0f, kProductColumn},
        {false, 0.2727f, kProductColumn},
        {false, 0.2728f, kSumColumn},
        {false, 0.4545f, kSumColumn},
        {false, 0.4546f, kProductWithSumColumn},
        {false, 0.55f, kTwoProductsColumn},
        {false, 0.65f, kProductPlusTermColumn},
        {false, 0.75f, kThreeTermSumColumn},
        {false, 0.85f, kThreeFactorProductColumn},
        {false, 0.91f, kProductOfSumsColumn},
        {false, 0.99999994f, kProductOfSumsColumn},
    };
    for (const auto& [opening, r, column] : cases) {
        TestConsole t;
        // One opening task (a product from r = 0 and three more numbers), then a mixed one.
        if (opening) {
            t.backend.randoms({r, 0.5f, 0.5f, 0.5f});
        } else {
            // The first four numbers are used up by the opening product, so r is the one that
            // draws the second task's kind.
            t.backend.randoms({0.0f, 0.5f, 0.5f, 0.5f, r});
        }
        Pupil pupil(t.backend);
        DrillCounters counters;
        runDrill(t.console, levelOne(4, "999999"), counters, 1);
        ASSERT_EQ(pupil.answerColumns().size(), 4u);
        EXPECT_EQ(pupil.answerColumns()[opening ? 0 : 1], column)
            << (opening ? "opening " : "mixed ") << r;
    }
}

TEST(DrillLoop, OpeningTasksAreProductsAndSumsOnly) {
    // r just below 1 everywhere: the opening draw gives sums, the mixed one products of sums.
    for (const float opening : {1.0f, 2.0f, 12.0f}) {
        TestConsole t;
        // The largest float below 1 lands in the last share of either table.
        t.backend.randomsAfterwards(0.99999994f);
        Pupil pupil(t.backend);
        DrillCounters counters;
        runDrill(t.console, levelOne(opening * 4, "999999"), counters, opening);
        const auto& columns = pupil.answerColumns();
        ASSERT_EQ(columns.size(), static_cast<size_t>(opening * 4));
        EXPECT_EQ(std::count(columns.begin(), columns.end(), kSumColumn), opening);
        EXPECT_TRUE(std::all_of(columns.begin(), columns.begin() + static_cast<int>(opening),
                                [](int c) { return c == kSumColumn; }));
        EXPECT_EQ(counters.lastTaskNumber, opening * 4);
    }
}

TEST(DrillLoop, NoLimitPosesEveryTask) {
    TestConsole t;
    Pupil pupil(t.backend);
    // Six tasks of 600 seconds make the 3600 expected below.
    pupil.thinkFor(600).wrongAt({2, 5});
    DrillCounters counters;
    runDrill(t.console, levelOne(6, "999999"), counters, 1);
    EXPECT_EQ(pupil.taskLines().size(), 6u);
    EXPECT_EQ(counters.lastTaskNumber, 6);
    EXPECT_EQ(counters.wrongCount, 2);
    EXPECT_EQ(counters.elapsedText, "010000") << "one hour of thinking, the feedback pauses free";
}

TEST(DrillLoop, TimeOutAfterTaskKLeavesTheRestUnposed) {
    TestConsole t;
    t.backend.recordShownScreens(true);
    Pupil pupil(t.backend);
    // The time used is 4, 8, then 12 seconds, and the limit is checked between tasks, so the third
    // is still answered in full.
    pupil.thinkFor(4);
    DrillCounters counters;
    runDrill(t.console, levelOne(20, "000010"), counters, 5);
    EXPECT_EQ(pupil.taskLines().size(), 3u) << "00:00:12 after task 3 is past 00:00:10";
    EXPECT_EQ(counters.lastTaskNumber, 3);
    EXPECT_EQ(counters.elapsedText, "000012");
    EXPECT_EQ(t.console.readClock(), "00:00:12") << "the time-out pause is not charged";
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{{{'k', {Color::Black, Color::White}}, {'b', {Color::Blue, Color::White}}},
               'k',
               {{13, "          Eddig dolgozhattál !",
                 std::string(10, 'k') + std::string(20, 'b') + "k"}}}));
}

TEST(DrillLoop, TheTimeOutScreenStaysTwoSecondsOrUntilAKey) {
    TestConsole t;
    Pupil pupil(t.backend);
    pupil.thinkFor(2);
    DrillCounters counters;
    runDrill(t.console, levelOne(4, "000001"), counters, 1);
    // The virtual clock starts at 1000; two seconds go to the first answer and two to the time-out
    // screen.
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1000 + 2 + 2);
}

TEST(DrillLoop, LimitPassingDuringTheLastTaskDoesNotCut) {
    TestConsole t;
    DrillCounters counters;
    int answered = 0;
    t.backend.whenWaiting([&](const Screen& screen) {
        // Idling before the line is typed counts as thinking time. The first three answers take
        // none, so the limit of five seconds is passed only within the last task.
        if (++answered == 4) t.backend.idle(Seconds{10});
        t.backend.line(
            testing::answerText(*testing::solveTaskLine(testing::trimmedRow(screen, 13))));
    });
    runDrill(t.console, levelOne(4, "000005"), counters, 1);
    EXPECT_EQ(counters.lastTaskNumber, 4);
    EXPECT_EQ(counters.elapsedText, "000010");
    EXPECT_NE(testing::trimmedRow(t.console.screen(), 13), "          Eddig dolgozhattál !");
}

// Only time beyond the limit ends the run: an elapsed 0 does not exceed a limit of 0, so an
// instant first answer lets the second task come.
TEST(DrillLoop, ZeroLimitEndsAfterTheFirstTaskTakingTime) {
    for (const double think : {0.0, 1.0}) {
        TestConsole t;
        int answered = 0;
        t.backend.whenWaiting([&](const Screen& screen) {
            if (++answered == 2 || think > 0) t.backend.idle(Seconds{1});
            t.backend.line(
                testing::answerText(*testing::solveTaskLine(testing::trimmedRow(screen, 13))));
        });
        DrillCounters counters;
        runDrill(t.console, levelOne(8, "000000"), counters, 2);
        EXPECT_EQ(counters.lastTaskNumber, think > 0 ? 1 : 2) << think;
    }
}

TEST(DrillLoop, FeedbackPauseIsNotChargedToTheCheck) {
    TestConsole t;
    Pupil pupil(t.backend);
    // After three tasks the time is 9 seconds, exactly the limit and not past it. With the pause
    // charged, the first task alone would give 3 + 8 = 11 and end the run.
    pupil.thinkFor(3).wrongAt({1, 2, 3});
    DrillCounters counters;
    runDrill(t.console, levelOne(4, "000009"), counters, 1);
    EXPECT_EQ(counters.lastTaskNumber, 4) << "three 8-second pauses would have passed the limit";
    EXPECT_EQ(counters.wrongCount, 3);
    EXPECT_EQ(counters.elapsedText, "000012");
}

TEST(DrillLoop, ASecondRunStartsAfresh) {
    TestConsole t;
    Pupil pupil(t.backend);
    pupil.thinkFor(30).wrongAt({1});
    DrillCounters counters;
    const ExerciseSettings settings = levelOne(4, "999999");
    runDrill(t.console, settings, counters, 1);
    EXPECT_EQ(counters.wrongCount, 1);
    // Recording starts only now, so the front screen belongs to the second run and shows whether
    // the old wrong answer and time were cleared before drawing.
    t.backend.recordShownScreens(true);
    runDrill(t.console, settings, counters, 1);
    const Screen& first = t.backend.shownScreens().front();
    EXPECT_EQ(testing::trimmedRow(first, 4), " Eddig számolhatsz: V     Eltelt: 00:00");
    EXPECT_EQ(testing::trimmedRow(first, 8), " Rossz válasz: 0");
    EXPECT_EQ(counters.wrongCount, 0);
    // Four answers of 30 seconds make two minutes; time carried over from the first run would give
    // four.
    EXPECT_EQ(counters.elapsedText, "000200");
}

}  // namespace
}  // namespace szamolas
