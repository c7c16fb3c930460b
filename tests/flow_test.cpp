/*
 * Tests the question and message screens one by one, then whole runs of runProgram from the first
 * question to the closing screen. In the whole runs a Pupil works the backend: it answers the
 * tasks, wrongly where wrongAt says so, and gives the next thenKeys entry to each other screen.
 * The entries must therefore follow the exact order in which the program asks, and otherScreens
 * can be indexed by the same positions. ProgramRecords gives the settings as they stand at the
 * end.
 */
#include <gtest/gtest.h>

#include "flow/program_flow.h"
#include "flow/screens.h"
#include "pupil.h"
#include "screen_expect.h"
#include "settings/level_presets.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::Pupil;
using testing::screenMatches;
using testing::trimmedRow;

// The evaluation rows that carry numbers, and the continue question under them.
void expectEvaluation(const Screen& screen, const std::string& level, const std::string& count,
                      const std::string& last, const std::string& correct,
                      const std::string& percent, const std::string& grade) {
    // Row 6, the elapsed time, is not compared, so callers need not know how long the answers
    // took.
    EXPECT_EQ(trimmedRow(screen, 2), "               Értékelés");
    EXPECT_EQ(trimmedRow(screen, 4), "       Nehézségi fok:   " + level);
    EXPECT_EQ(trimmedRow(screen, 8), "      Feladatok száma:  " + count);
    EXPECT_EQ(trimmedRow(screen, 10), "      Utolsó f. száma:  " + last);
    EXPECT_EQ(trimmedRow(screen, 12), "      Helyes válasz:    " + correct);
    EXPECT_EQ(trimmedRow(screen, 14), "      Teljesített %:    " + percent);
    EXPECT_EQ(trimmedRow(screen, 18), "            Érdemjegy:  " + grade);
    EXPECT_EQ(trimmedRow(screen, 21), "        Akarod folytatni ? (I/N)");
}

TEST(DifficultyQuestion, ScreenAndKeys) {
    TestConsole t;
    // Only lower-case i and n count as answers. I, N, x, Enter and s are passed over, and the
    // empty script below proves that the final i was the key taken.
    t.backend.keys("INx\rs").keys("i");
    EXPECT_TRUE(askDifficultyQuestion(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{{{'b', {Color::Brown, Color::White}}, {'B', {blinking(Color::Brown), Color::White}}},
               'b',
               {
                   {11, "        Nehézségi fok beállítás "},
                   {13, "        Kéred (I)/Nem kéred (N)",
                    std::string(15, 'b') + "B" + std::string(13, 'b') + "Bb"},
               }}));
    t.backend.keys("n");
    EXPECT_FALSE(askDifficultyQuestion(t.console));
}

// Shared by both menu tests, because the menu must look the same on its first drawing and after an
// ignored key.
const Layout kLevelMenu{{{'g', {Color::DarkGrey, Color::White}}},
                        'g',
                        {
                            {12, "          Nehézségi fok: 1 - 8 "},
                            {13, "           Saját beállítás: S"},
                        }};

TEST(LevelMenu, TakesALevelKeyAndRedrawsOnAnyOther) {
    TestConsole t;
    t.backend.recordShownScreens(true);
    t.backend.keys("S90I").key(Key::other()).keys("7");
    ExerciseSettings settings;
    // Level 7 must leave the task count alone, so 17 has to survive; with level 2 in the next test
    // the count is 50.
    settings.taskCount = 17;
    chooseLevel(t.console, settings);
    EXPECT_EQ(settings.levelLabel, "7");
    EXPECT_EQ(settings.ranges.bounds(), levelPreset(7).bounds);
    EXPECT_EQ(settings.taskCount, 17);
    EXPECT_TRUE(screenMatches(t.console.screen(), kLevelMenu));
}

TEST(LevelMenu, SecondDrawingAfterAnIgnoredKeyIsTheSame) {
    TestConsole t;
    t.console.setColor(Color::Black, Color::White);
    t.console.print("leftover");
    // The x is ignored, so the callback sees the menu while chooseLevel waits for another key. It
    // then supplies the 2 that lets the call return.
    t.backend.keys("x").whenWaiting([&](const Screen& screen) {
        EXPECT_TRUE(screenMatches(screen, kLevelMenu));
        t.backend.keys("2");
    });
    ExerciseSettings settings;
    chooseLevel(t.console, settings);
    EXPECT_EQ(settings.taskCount, 50);
}

class StartPromptKey : public ::testing::TestWithParam<Key> {};

// Escape, Tab, an arrow or a function key (Other) start the run as a letter does.
TEST_P(StartPromptKey, StartsTheRun) {
    TestConsole t;
    // The extra x must stay in the script, or the prompt would swallow a key meant for the first
    // task.
    t.backend.key(GetParam()).keys("x");
    showStartPrompt(t.console);
    EXPECT_EQ(t.backend.pendingScript(), 1u) << "the key after the first one is left";
    EXPECT_TRUE(screenMatches(t.console.screen(),
                              Layout{{{'r', {Color::Red, Color::White}}},
                                     'r',
                                     {{13, "   Ha kezdhetjük nyomj le egy gombot !"}}}));
    EXPECT_EQ(t.console.screen().cursorRow(), 14);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, StartPromptKey,
                         ::testing::Values(Key::other(), Key::enter(), Key::backspace(),
                                           Key::character("S")));

TEST(ContinueQuestion, IsWrittenAtTheCursorWithoutClearing) {
    TestConsole t;
    t.console.setColor(Color::Red, Color::White);
    t.console.clearScreen();
    t.console.locate(18, 13);
    t.console.print("kept");
    // Row 21, column 1 is where showEvaluation leaves the cursor, so the question lands under the
    // results. The text in row 18 stands for those results and must survive.
    t.console.locate(21, 1);
    t.backend.keys("INxn");
    EXPECT_FALSE(askContinue(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    // The leading spaces are printed too, so the grey starts at column 1. I, the slash and N all
    // blink, and the cells after the bracket stay red.
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{{{'r', {Color::Red, Color::White}},
                {'g', {Color::DarkGrey, Color::White}},
                {'G', {blinking(Color::DarkGrey), Color::White}}},
               'r',
               {
                   {18, "            kept"},
                   {21, "        Akarod folytatni ? (I/N)", std::string(28, 'g') + "GGGgr"},
               }}));
    t.backend.keys("i");
    EXPECT_TRUE(askContinue(t.console));
}

TEST(KeepSettingsQuestion, ClearsInTheColoursInForce) {
    TestConsole t;
    // The expected fill is this grey, set by the caller before the question clears the screen.
    t.console.setColor(Color::DarkGrey, Color::White);
    t.backend.keys("INxi");
    EXPECT_TRUE(askKeepSettings(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{{{'g', {Color::DarkGrey, Color::White}},
                {'G', {blinking(Color::DarkGrey), Color::White}}},
               'g',
               {{13, "        Beállítás marad ? (I/N)", std::string(27, 'g') + "GGGg"}}}));
}

TEST(ClosingScreen, StaysOneSecondOrUntilAKey) {
    TestConsole t;
    showClosingScreen(t.console);
    // The virtual clock starts at 1000, so 1001 means that the full second passed without a key.
    // No real time is spent waiting.
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1001);
    EXPECT_TRUE(screenMatches(t.console.screen(), Layout{{{'k', {Color::Black, Color::White}}},
                                                         'k',
                                                         {
                                                             {12, "                V é g e"},
                                                             {22, "        Készítette: Vardoka"},
                                                         }}));
    // A fresh console is needed because the clock of the first one has already moved on. A key
    // after 0.25 seconds ends the wait at 1000.25.
    TestConsole early;
    early.backend.idle(Seconds{0.25}).keys("x");
    showClosingScreen(early.console);
    EXPECT_DOUBLE_EQ(early.backend.virtualNow().count(), 1000.25);
}

TEST(ProgramFlow, NoAtTheFirstQuestionRunsTheDefaultLevel) {
    TestConsole t;
    Pupil pupil(t.backend);
    // The four entries answer the difficulty question, the time limit, the start prompt and the
    // continue question. One wrong answer in 50 leaves 49, which is 98 percent and grade 5.
    pupil.wrongAt({7}).thenKeys({"n", "\r", "x", "n"});
    ProgramRecords records;
    runProgram(t.console, records);

    EXPECT_EQ(records.settings.levelLabel, "2");
    EXPECT_EQ(records.settings.taskCount, 50);
    // A bare ENTER at the time limit appears in the records as 999999 once the run is over.
    EXPECT_EQ(records.settings.timeLimit, "999999");
    EXPECT_EQ(records.settings.ranges.bounds(), levelPreset(2).bounds);
    EXPECT_EQ(pupil.taskLines().size(), 50u);
    ASSERT_EQ(pupil.otherScreens().size(), 4u);
    EXPECT_EQ(trimmedRow(pupil.otherScreens()[1], 10), "        Mennyi ideig tartson ?")
        << "the time limit is asked, the task count is not";
    expectEvaluation(pupil.otherScreens()[3], "2", "50", "50", "49", "98", "5");
    EXPECT_EQ(t.backend.tones().size(), 74u) << "the tune plays once";
    EXPECT_EQ(trimmedRow(t.console.screen(), 12), "                V é g e");
    EXPECT_EQ(t.backend.seeds().size(), 1u) << "the generator is seeded once, from the clock";
}

TEST(ProgramFlow, KeptSettingsRepeatTheRunAndNewOnesAskAgainWithoutTheTune) {
    TestConsole t;
    // wrongAt counts tasks across the whole program, not per run: tasks 1 to 3 fail in the first
    // run only, giving 9 of 12, or 75 percent, and then 12 of 12.
    Pupil pupil(t.backend);
    pupil.wrongAt({1, 2, 3}).thenKeys(
        {"i", "3", "12.7\r", "630\r", "x",  // first run: level 3, 12 tasks, 6:30
         "i", "i", "x",                     // same settings
         "i", "n", "n", "\r", "x",          // new settings: the default level, no limit
         "n"});
    ProgramRecords records;
    runProgram(t.console, records);

    // One screen for each of the 14 key entries. Indexes 5, 8 and 13 are the evaluations of the
    // three runs, 6 is the first question about keeping the settings, and 10 is the difficulty
    // question asked again after the n at 9.
    ASSERT_EQ(pupil.otherScreens().size(), 14u);
    const auto& screens = pupil.otherScreens();
    expectEvaluation(screens[5], "3", "12", "12", "9", "75", "4");
    EXPECT_EQ(trimmedRow(screens[6], 13), "        Beállítás marad ? (I/N)");
    expectEvaluation(screens[8], "3", "12", "12", "12", "100", "5");
    EXPECT_EQ(trimmedRow(screens[10], 11), "        Nehézségi fok beállítás");
    expectEvaluation(screens[13], "2", "50", "50", "50", "100", "5");
    // The entry 12.7 gives 12 tasks, and the kept settings give 12 again.
    EXPECT_EQ(pupil.taskLines().size(), 12u + 12u + 50u);
    // A tune played before each of the three runs would make 222 tones.
    EXPECT_EQ(t.backend.tones().size(), 74u);
    EXPECT_EQ(records.settings.timeLimit, "999999");
}

TEST(ProgramFlow, TheOpeningShareIsAQuarterOfTheTasks) {
    // The share is a quarter with the fraction cut: 7 / 4 is 1.75 and gives 1, 50 / 4 is 12.5 and
    // gives 12. The first pair is spelled out because the element type of the list is deduced from
    // it; the bare braces after it could not supply one.
    for (const auto& [count, opening] : {std::pair{"4", 1}, {"7", 1}, {"8", 2}, {"50", 12}}) {
        TestConsole t;
        t.backend.randomsAfterwards(
            0.99999994f);  // opening tasks are sums, the others products of sums
        Pupil pupil(t.backend);
        pupil.thenKeys({"i", "1", std::string(count) + "\r", "\r", "x", "n"});
        runProgram(t.console);
        const auto& columns = pupil.answerColumns();
        // The answer column tells the two kinds of task apart: with this random value an opening
        // sum is answered at column 17 and the longer tasks elsewhere.
        EXPECT_EQ(std::count(columns.begin(), columns.end(), 17), opening) << count;
        EXPECT_EQ(columns.size(), std::stoul(count));
    }
}

TEST(ProgramFlow, CustomRangesRunUnderTheirOwnLabel) {
    TestConsole t;
    Pupil pupil(t.backend);
    std::vector<std::string> keys = {"i", "s"};
    // Both ends of all the ranges are 3, so 3 is the only number a task can contain.
    for (int answer = 0; answer < 24; ++answer) keys.push_back("3,3\r");
    keys.insert(keys.end(), {"4\r", "\r", "x", "n"});
    pupil.thenKeys(keys);
    ProgramRecords records;
    runProgram(t.console, records);
    EXPECT_EQ(records.settings.levelLabel, "Saját");
    for (const std::string& line : pupil.taskLines()) {
        // The line holds the task without its answer; a 6 after 3+3= would already fail here.
        EXPECT_EQ(line.find_first_not_of(" 3*+()="), std::string::npos) << line;
    }
    expectEvaluation(pupil.otherScreens().back(), "Saját", "4", "4", "4", "100", "5");
}

}  // namespace
}  // namespace szamolas
