// The questions between runs, and the clock across a wrong answer's pause.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

using namespace std::chrono_literals;

// New settings after a run start at the difficulty question at once: the
// tune and its title belong to the start of the program only.
TEST(KeepSettings, AnsweredNoAsksTheDifficultyWithoutTheTune) {
    TmuxDriver pupil(kProgram, {});
    const Grid firstQuestion =
        waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("1");
    waitOrFail(pupil, entryAt(kTaskCountQuestion, kTaskCountRow, kTaskCountColumn),
               "task count question");
    pupil.type("4");
    pupil.press("Enter");
    startWithoutLimit(pupil);
    const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
    playRun(pupil, plan);
    expectEvaluation(pupil, plan);
    pupil.type("i");
    waitOrFail(pupil, shows(kKeepSettingsQuestion), "keep settings question");

    const auto keyTime = Clock::now();
    pupil.type("n");
    bool titleSeen = false;
    const auto isQuestion = shows(kDifficultyQuestion);
    const auto question = pupil.waitFor(
        [&](const Grid& grid) {
            titleSeen = titleSeen || (grid.fits && grid.row(kTitleRow) == kTitle);
            return isQuestion(grid);
        },
        kPastTheTune);
    const double seconds = secondsSince(keyTime);
    std::cout << "[ timing ] difficulty question " << seconds << " s after \"n\"\n";
    ASSERT_TRUE(question) << pupil.lastCapture().dump();
    EXPECT_FALSE(titleSeen);
    // The tune alone would take 10 s; a busy machine may take a few to show the screen.
    EXPECT_LT(seconds, 8.0);
    EXPECT_TRUE(looksSame(firstQuestion, *question));

    // "n" is level 2 with 50 tasks, whatever the run before had; only the
    // time limit is asked.
    pupil.type("n");
    startWithoutLimit(pupil);
    waitForTask(pupil, 50, 1);
    expectStatusBlock(pupil.lastCapture(), "2", 50, 1, 0);
}

// "MM:SS" from the clock of the status block.
std::string elapsedShown(const Grid& task) {
    return task.text(4, 35, 5);
}

double secondsOf(const std::string& minutesAndSeconds) {
    return std::stoi(minutesAndSeconds.substr(0, 2)) * 60.0 +
           std::stoi(minutesAndSeconds.substr(3));
}

// Had the 8 s pause been charged, the clock would show about the real time
// since the run began; uncharged, 8 s less. A busy machine may be slow to
// answer, so the bound follows the real time, with 2 s for the clock's
// whole-second steps and for noticing the screens late.
constexpr double kUnchargedAtLeast = 8.0 - 2.0;

// A wrong answer's full 8 s pause is not charged to the pupil: the clock
// goes on from where the answer was given.
TEST(ElapsedClock, LeavesOutTheWholeWrongAnswerPause) {
    TmuxDriver pupil(kProgram, {});
    const PosedTask first = startRun(pupil, "1", 4);
    const auto runStart = Clock::now();
    // The program draws the feedback only after this answer has reached it,
    // so the pause is timed from before it was typed: a late look at the
    // screen can only make the pause seem longer, never shorter.
    const auto answered = Clock::now();
    answer(pupil, first.task.result + 1);
    waitOrFail(pupil, shows({{16, "      Rossz válasz !"}}), "wrong-answer feedback");
    // No key: the pause runs out by itself.
    PosedTask posed = waitForTask(pupil, 4, 2);
    const double pause = secondsSince(answered);
    std::cout << "[ timing ] next task " << pause << " s after the answer\n";
    EXPECT_GE(pause, 8.0) << "the pause ended early";
    for (int number = 2; number <= 4; ++number) {
        SCOPED_TRACE("task " + std::to_string(number));
        if (number > 2) posed = waitForTask(pupil, 4, number);
        const Grid task = pupil.lastCapture();
        expectStatusBlock(task, "1", 4, number, 1);
        std::cout << "[ timing ] task " << number << " shows " << elapsedShown(task) << " after "
                  << secondsSince(runStart) << " s\n";
        EXPECT_LE(secondsOf(elapsedShown(task)), secondsSince(runStart) - kUnchargedAtLeast)
            << task.dump();
        answer(pupil, posed.task.result);
    }
    const Grid evaluation = expectEvaluation(
        pupil, {"1", {Answer::Wrong, Answer::Right, Answer::Right, Answer::Right}, 3, "75", "4"});
    const std::string worked = evaluation.text(6, 24, 5);
    std::cout << "[ timing ] evaluation shows " << worked << " after " << secondsSince(runStart)
              << " s\n";
    EXPECT_LE(secondsOf(worked), secondsSince(runStart) - kUnchargedAtLeast) << evaluation.dump();
}

struct KeyCase {
    const char* name;
    const char* key;  // a tmux key name
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class EveryKey : public ::testing::TestWithParam<KeyCase> {};

// Keys that type nothing still start the run and end a pause; the run then
// goes on to its normal end.
TEST_P(EveryKey, StartsTheRunAndEndsThePauses) {
    const char* key = GetParam().key;
    TmuxDriver pupil(kProgram, {});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("1");
    waitOrFail(pupil, entryAt(kTaskCountQuestion, kTaskCountRow, kTaskCountColumn),
               "task count question");
    pupil.type("4");
    pupil.press("Enter");
    waitOrFail(pupil, entryAt(kTimeLimitQuestion, kTimeLimitRow, kTimeLimitColumn), "time limit");
    pupil.press("Enter");
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press(key);
    const PosedTask first = waitForTask(pupil, 4, 1);

    answer(pupil, first.task.result + 1);
    waitOrFail(pupil, shows({{16, "      Rossz válasz !"}}), "wrong-answer feedback");
    const auto pressed = Clock::now();
    pupil.press(key);
    PosedTask posed = waitForTask(pupil, 4, 2);
    const double pause = secondsSince(pressed);
    std::cout << "[ timing ] next task " << pause << " s after the key\n";
    // The whole pause would be 8 s.
    EXPECT_LT(pause, 5.0) << "the key did not end the pause";
    for (int number = 2; number <= 4; ++number) {
        if (number > 2) posed = waitForTask(pupil, 4, number);
        answer(pupil, posed.task.result);
    }
    waitOrFail(pupil, shows({{21, kContinueQuestion}}), "continue question");
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    pupil.press(key);
    EXPECT_EQ(pupil.ending(), exitedWith(0));
    expectTerminalGivenBack(pupil);
}

INSTANTIATE_TEST_SUITE_P(Keys, EveryKey,
                         ::testing::Values(KeyCase{"Escape", "Escape"}, KeyCase{"Tab", "Tab"},
                                           KeyCase{"ArrowUp", "Up"}, KeyCase{"F5", "F5"}),
                         ByName());

}  // namespace
}  // namespace szamolas::e2e
