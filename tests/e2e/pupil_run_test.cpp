// The real program in a real terminal, played from its screen as a pupil would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

using namespace std::chrono_literals;

// The title flashes, one colour pair for each of the tune's 7 sections.
struct TitleSequence {
    std::vector<std::pair<Color, Color>> colors;  // each change of the title's colours
    double longestGap = 0;                        // seconds between two looks at the screen
};

TitleSequence titleColorsUntilQuestion(TmuxDriver& pupil, std::optional<Grid>& question) {
    TitleSequence seen;
    std::optional<Clock::time_point> lastLook;
    const auto isQuestion = shows(kDifficultyQuestion);
    question = pupil.waitFor(
        [&](const Grid& grid) {
            const auto now = Clock::now();
            if (lastLook && !seen.colors.empty()) {
                seen.longestGap = std::max(seen.longestGap, secondsSince(*lastLook));
            }
            lastLook = now;
            if (grid.fits && grid.row(kTitleRow) == kTitle) {
                const ScreenCell& cell = grid.cell(kTitleRow, 10);
                const std::pair colors{colorOfNumber(cell.fg), colorOfNumber(cell.bg)};
                if (seen.colors.empty() || seen.colors.back() != colors) {
                    seen.colors.push_back(colors);
                }
            }
            return isQuestion(grid);
        },
        kPastTheTune);
    return seen;
}

TEST(PupilRun, TwoShortRunsAtLevelOneThenQuit) {
    TmuxDriver pupil(kProgram, {});
    std::optional<Grid> question;
    const auto titleColors = titleColorsUntilQuestion(pupil, question);
    const double tuneSeconds = secondsSince(pupil.startTime());
    std::cout << "[ timing ] difficulty question " << tuneSeconds << " s after start\n";
    RecordProperty("difficulty_question_seconds", std::to_string(tuneSeconds));
    ASSERT_TRUE(question) << pupil.lastCapture().dump();
    EXPECT_GE(tuneSeconds, 9.0);
    EXPECT_LE(tuneSeconds, 20.0);
    const std::pair redOnWhite{kRed, kWhite}, whiteOnRed{kWhite, kRed};
    // The shortest section lasts 1.2 s: looking at least twice a second sees
    // every one. A machine too busy for that still sees them alternate.
    std::cout << "[ timing ] longest gap between looks at the title " << titleColors.longestGap
              << " s\n";
    if (titleColors.longestGap < 0.6) {
        EXPECT_EQ(titleColors.colors, (std::vector{redOnWhite, whiteOnRed, redOnWhite, whiteOnRed,
                                                   redOnWhite, whiteOnRed, redOnWhite}));
    } else {
        ASSERT_FALSE(titleColors.colors.empty());
        EXPECT_EQ(titleColors.colors.front(), redOnWhite);
        EXPECT_EQ(titleColors.colors.back(), redOnWhite);
        for (size_t i = 0; i < titleColors.colors.size(); ++i) {
            EXPECT_EQ(titleColors.colors[i], i % 2 == 0 ? redOnWhite : whiteOnRed);
        }
    }
    EXPECT_TRUE(painted(*question, 13, 9, 7, kBrown, kWhite));
    EXPECT_TRUE(painted(*question, 13, 16, 1, kBrown, kWhite, true));
    EXPECT_TRUE(painted(*question, 13, 30, 1, kBrown, kWhite, true));
    EXPECT_TRUE(question->layoutFaults.empty()) << question->dump();

    // Only lower-case letters answer: had a capital counted, the next key
    // would have landed on a different screen.
    pupil.type("N");
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("S");
    pupil.type("1");
    // Fewer than 4 tasks are asked again.
    waitOrFail(pupil, entryAt(kTaskCountQuestion, 13, 33), "task count question");
    expectRefused(pupil, "3", {13, "       Hány feladatból álljon ? "}, kTaskCountQuestion);
    pupil.type("4");
    pupil.press("Enter");
    // 75 seconds is no time: the limit is asked again, and Enter alone means none.
    const Grid limit = waitOrFail(pupil, entryAt(kTimeLimitQuestion, 10, 32), "time limit");
    EXPECT_TRUE(painted(limit, 10, 9, 20, kBlue, kWhite));
    expectRefused(pupil, "75", {10, "        Mennyi ideig tartson ? "}, kTimeLimitQuestion);
    pupil.press("Enter");
    const Grid start = waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    EXPECT_TRUE(painted(start, 13, 4, 35, kRed, kWhite));
    pupil.press("Space");

    {
        SCOPED_TRACE("first run");
        const RunPlan plan{
            "1", {Answer::Right, Answer::ZeroFirst, Answer::Wrong, Answer::Right}, 3, "75", "4"};
        playRun(pupil, plan);
        expectEvaluation(pupil, plan);
    }
    pupil.type("N");
    pupil.type("i");
    const Grid keep = waitOrFail(pupil, shows(kKeepSettingsQuestion), "keep settings question");
    EXPECT_TRUE(painted(keep, 13, 9, 19, kDarkGrey, kWhite));
    EXPECT_TRUE(painted(keep, 13, 28, 3, kDarkGrey, kWhite, true));
    pupil.type("N");
    pupil.type("i");
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press("Enter");
    {
        SCOPED_TRACE("second run, same settings");
        const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
        playRun(pupil, plan);
        expectEvaluation(pupil, plan);
    }
    pupil.type("I");
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.ending(), exitedWith(0));
    expectTerminalGivenBack(pupil);
}

// The hardest level has negative operands and results, typed with a minus
// sign, and results of 0, which count as answers.
TEST(PupilRun, LevelEightWithNegativeNumbers) {
    TmuxDriver pupil(kProgram, {});
    startRun(pupil, "8", 8);
    std::vector<Answer> answers(8, Answer::Right);
    answers[5] = Answer::Wrong;
    const RunPlan plan{"8", answers, 7, "87.5", "4"};
    playRun(pupil, plan);
    expectEvaluation(pupil, plan);
}

// Through a real terminal, keys arrive as escape sequences, control
// characters and multi-byte letters: a letter is one character, Backspace
// takes one away, and every other key leaves the entry as it was. No locale
// variables are set, the hardest case for reading UTF-8.
TEST(LineEditing, OnlyCharactersAndBackspaceEdit) {
    TmuxDriver pupil(kProgram, {80, 25, {"TERM=tmux-256color"}});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("1");
    waitOrFail(pupil, entryAt(kTaskCountQuestion, 13, 33), "task count question");
    pupil.type("12");
    pupil.press("BSpace");
    for (const char* key : {"Left", "Up", "Home", "DC", "F5", "Tab", "Escape", "PageDown"}) {
        pupil.press(key);
    }
    pupil.type("ő");
    const std::string entry = "       Hány feladatból álljon ? ";
    waitOrFail(pupil, entryAt({{13, entry + "1ő"}}, 13, 35), "1ő typed");
    pupil.press("BSpace");
    pupil.type("3");
    const Grid edited = waitOrFail(pupil, entryAt({{13, entry + "13"}}, 13, 35), "13 typed");
    EXPECT_TRUE(edited.blankRow(14)) << edited.dump();
    // A new size mid-entry redraws it, cursor included.
    pupil.resize(100, 30);
    waitOrFail(pupil, entryAt({{13, entry + "13"}}, 13, 35), "redrawn entry");
    pupil.press("BSpace");
    pupil.type("4");
    pupil.press("Enter");
    startWithoutLimit(pupil);
    waitForTask(pupil, 14, 1);
}

// The custom ranges dialogue asks 24 ranges, scrolling as it goes; a range
// typed high first still counts from low to high.
TEST(CustomRanges, EveryOperandComesFromItsRange) {
    TmuxDriver pupil(kProgram, {});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("s");
    const Grid intro = waitOrFail(pupil,
                                  shows({{4, " Az értékekeket vesszővel elválasztva"},
                                         {5, " írjuk egymás után! Például: 3,11"}}),
                                  "custom ranges");
    EXPECT_TRUE(painted(intro, 4, 2, 35, kBlue, kWhite));
    // The operands each kind asks for, in the dialogue's order.
    const std::string letters =
        "AB"
        "AB"
        "ABC"
        "ABCD"
        "ABCD"
        "ABC"
        "ABC"
        "ABC";
    for (size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE("range " + std::to_string(i + 1));
        // Only the very first range is asked without a question mark.
        const int entryColumn = i < 2 ? 2 : 4;
        const std::string label = std::string("  ") + letters[i] + "legkisebb és legnagyobb értéke";
        waitOrFail(
            pupil,
            [&](const Grid& grid) {
                return grid.fits && grid.cursorVisible && grid.cursorRow > 1 &&
                       grid.cursorRow <= Grid::kRows && grid.cursorCol == entryColumn &&
                       grid.row(grid.cursorRow - 1) == label &&
                       grid.row(grid.cursorRow) == (i < 2 ? "" : " ?");
            },
            "range entry");
        pupil.type("9,7");
        pupil.press("Enter");
    }
    waitOrFail(pupil, entryAt(kTaskCountQuestion, 13, 33), "task count question");
    pupil.type("8");
    pupil.press("Enter");
    startWithoutLimit(pupil);
    for (int number = 1; number <= 8; ++number) {
        const PosedTask posed = waitForTask(pupil, 8, number);
        EXPECT_EQ(pupil.lastCapture().row(2), "           Nehézségi fok: Saját");
        for (const double operand : posed.task.operands) {
            EXPECT_TRUE(operand >= 7 && operand <= 9) << posed.line;
        }
        answer(pupil, posed.task.result);
    }
    const Grid evaluation = waitOrFail(
        pupil, shows({{2, "               Értékelés"}, {21, kContinueQuestion}}), "evaluation");
    EXPECT_EQ(evaluation.row(4), "       Nehézségi fok:   Saját") << evaluation.dump();
    EXPECT_EQ(evaluation.text(18, 25, 1), "5") << evaluation.dump();
}

// Four-digit operands make every task line reach its answer column: the
// task stays whole on row 13, the answer is asked under it, and the full
// result, up to twelve digits, is typed and counts.
TEST(CustomRanges, WideRangesKeepTheTaskWhole) {
    TmuxDriver pupil(kProgram, {});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("s");
    waitOrFail(pupil, shows({{5, " írjuk egymás után! Például: 3,11"}}), "custom ranges");
    for (int range = 0; range < 24; ++range) {
        pupil.type("1000,9999");
        pupil.press("Enter");
    }
    waitOrFail(pupil, entryAt(kTaskCountQuestion, kTaskCountRow, kTaskCountColumn),
               "task count question");
    pupil.type("8");
    pupil.press("Enter");
    startWithoutLimit(pupil);
    for (int number = 1; number <= 8; ++number) {
        SCOPED_TRACE("task " + std::to_string(number));
        const PosedTask posed = waitForTask(pupil, 8, number);
        const Grid task = pupil.lastCapture();
        EXPECT_EQ(task.row(kTaskRow), posed.line) << task.dump();
        EXPECT_EQ(posed.promptRow, kTaskRow + 1) << task.dump();
        EXPECT_EQ(posed.promptColumn, 1) << task.dump();
        EXPECT_EQ(task.row(kTaskRow + 1), "?") << task.dump();
        EXPECT_TRUE(task.layoutFaults.empty()) << task.dump();
        for (const double operand : posed.task.operands) {
            EXPECT_TRUE(operand >= 1000 && operand <= 9999) << posed.line;
        }
        answer(pupil, posed.task.result);
    }
    const Grid evaluation = waitOrFail(
        pupil, shows({{2, "               Értékelés"}, {21, kContinueQuestion}}), "evaluation");
    EXPECT_EQ(evaluation.row(12), "      Helyes válasz:    8") << evaluation.dump();
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.ending(), exitedWith(0));
}

// "n" at the difficulty question runs level 2 with 50 tasks. A limit of one
// second has passed after the first task, so the run ends there and only
// that task counts as posed.
TEST(TimeLimit, EndsTheRunAfterTheTaskInProgress) {
    TmuxDriver pupil(kProgram, {});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("n");
    waitOrFail(pupil, entryAt(kTimeLimitQuestion, 10, 32), "time limit");
    pupil.type("1");
    pupil.press("Enter");
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press("Space");
    const PosedTask posed = waitForTask(pupil, 50, 1);
    const Grid task = pupil.lastCapture();
    EXPECT_EQ(task.row(2), "           Nehézségi fok: 2") << task.dump();
    EXPECT_EQ(task.text(4, 1, 26), " Eddig számolhatsz: 00:01 ") << task.dump();
    // The clock shows whole seconds: only from 2 on is it past the limit.
    std::this_thread::sleep_for(2500ms);
    answer(pupil, posed.task.result);
    const Grid timeOut =
        waitOrFail(pupil, shows({{13, "          Eddig dolgozhattál !"}}), "time-out");
    EXPECT_TRUE(painted(timeOut, 13, 11, 20, kBlue, kWhite));
    const Grid evaluation = waitOrFail(
        pupil, shows({{2, "               Értékelés"}, {21, kContinueQuestion}}), "evaluation");
    EXPECT_EQ(evaluation.row(4), "       Nehézségi fok:   2") << evaluation.dump();
    const std::string worked = evaluation.text(6, 24, 5);
    EXPECT_TRUE(isMinutesAndSeconds(worked) && worked >= "00:02") << evaluation.dump();
    EXPECT_EQ(evaluation.row(8), "      Feladatok száma:  50") << evaluation.dump();
    EXPECT_EQ(evaluation.row(10), "      Utolsó f. száma:  1") << evaluation.dump();
    EXPECT_EQ(evaluation.row(12), "      Helyes válasz:    1") << evaluation.dump();
    EXPECT_EQ(evaluation.row(14), "      Teljesített %:    2") << evaluation.dump();
    EXPECT_EQ(evaluation.text(18, 25, 1), "1") << evaluation.dump();
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.ending(), exitedWith(0));
    expectTerminalGivenBack(pupil);
}

// ---------------------------------------------------------------------------
// Ending early

struct EndingCase {
    const char* name;
    Moment moment;
    int signal;
    const char* key;  // typed in the terminal; without one the signal goes to the pid
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class EndingEarly : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingEarly, GivesTheTerminalBack) {
    const EndingCase& c = GetParam();
    TmuxDriver pupil(kProgram, {});
    ASSERT_NO_THROW(reach(pupil, c.moment));
    if (c.key != nullptr) {
        pupil.press(c.key);
    } else {
        const auto pid = pupil.programPid();
        ASSERT_TRUE(pid);
        ASSERT_EQ(kill(*pid, c.signal), 0);
    }
    const auto ending = pupil.ending(10s);
    ASSERT_TRUE(ending) << "still running:\n" << pupil.lastCapture().dump();
    // Killed by the signal itself, as its parent sees it, and not exit(128 + n).
    EXPECT_EQ(*ending, killedBy(c.signal));
    expectTerminalGivenBack(pupil);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingEarly,
    ::testing::Values(
        EndingCase{"CtrlCDuringTune", Moment::Tune, SIGINT, "C-c"},
        EndingCase{"CtrlCAtDifficultyQuestion", Moment::DifficultyQuestion, SIGINT, "C-c"},
        EndingCase{"CtrlCWhileTypingTaskCount", Moment::TaskCountEntry, SIGINT, "C-c"},
        EndingCase{"CtrlBackslashDuringTune", Moment::Tune, SIGQUIT, "C-\\"},
        EndingCase{"SigtermDuringTune", Moment::Tune, SIGTERM, nullptr},
        EndingCase{"SigtermAtDifficultyQuestion", Moment::DifficultyQuestion, SIGTERM, nullptr},
        EndingCase{"SighupAtDifficultyQuestion", Moment::DifficultyQuestion, SIGHUP, nullptr},
        EndingCase{"SighupWhileTypingTaskCount", Moment::TaskCountEntry, SIGHUP, nullptr},
        EndingCase{"Sigusr1AtTaskAnswer", Moment::TaskAnswer, SIGUSR1, nullptr},
        EndingCase{"SigalrmInWrongAnswerPause", Moment::WrongAnswerPause, SIGALRM, nullptr},
        // Fatal signals give the terminal back at once, whatever the program was doing.
        EndingCase{"SigsegvDuringTune", Moment::Tune, SIGSEGV, nullptr},
        EndingCase{"SigsegvAtTaskAnswer", Moment::TaskAnswer, SIGSEGV, nullptr},
        EndingCase{"SigbusAtDifficultyQuestion", Moment::DifficultyQuestion, SIGBUS, nullptr},
        EndingCase{"SigfpeWhileTypingTaskCount", Moment::TaskCountEntry, SIGFPE, nullptr},
        EndingCase{"SigillInWrongAnswerPause", Moment::WrongAnswerPause, SIGILL, nullptr},
        EndingCase{"SigabrtDuringTune", Moment::Tune, SIGABRT, nullptr},
        EndingCase{"SigabrtAtTaskAnswer", Moment::TaskAnswer, SIGABRT, nullptr}),
    ByName());

struct PipeCase {
    const char* name;
    Moment moment;
    // Keys that the program must still answer after the signal.
    void (*answersKeys)(TmuxDriver& pupil);
};

void PrintTo(const PipeCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenPipe : public ::testing::TestWithParam<PipeCase> {};

// A pipe with no reader is a failed write, never the end of the run.
TEST_P(BrokenPipe, IsIgnored) {
    TmuxDriver pupil(kProgram, {});
    ASSERT_NO_THROW(reach(pupil, GetParam().moment));
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    ASSERT_EQ(kill(*pid, SIGPIPE), 0);
    EXPECT_FALSE(pupil.ending(1s)) << "ended by SIGPIPE";
    ASSERT_NO_THROW(GetParam().answersKeys(pupil)) << "no longer answering keys";
    pupil.press("C-c");
    EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
    expectTerminalGivenBack(pupil);
}

// The tune goes on to the difficulty question, whose key opens the level menu.
void levelMenuAfterTheTune(TmuxDriver& pupil) {
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
}

// The first task's answer brings the second task.
void secondTaskAfterTheAnswer(TmuxDriver& pupil) {
    const auto posed = readPosedTask(pupil.lastCapture());
    ASSERT_TRUE(posed) << pupil.lastCapture().dump();
    answer(pupil, posed->task.result);
    waitForTask(pupil, 4, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BrokenPipe,
    ::testing::Values(PipeCase{"DuringTune", Moment::Tune, levelMenuAfterTheTune},
                      PipeCase{"AtTaskAnswer", Moment::TaskAnswer, secondTaskAfterTheAnswer}),
    ByName());

// ---------------------------------------------------------------------------
// Terminal size and environment

struct SizeCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalSize : public ::testing::TestWithParam<SizeCase> {};

// The 40x25 screen sits in the middle; from 80 columns on, each cell takes
// two columns. Any misplacement leaves text where blanks should be.
TEST_P(TerminalSize, CentresTheScreen) {
    const SizeCase& c = GetParam();
    TmuxDriver pupil(kProgram, {c.width, c.height});
    const auto title = pupil.waitFor(shows({{kTitleRow, kTitle}}), kScreenTimeout);
    ASSERT_TRUE(title) << pupil.lastCapture().dump();
    EXPECT_TRUE(title->layoutFaults.empty()) << title->dump();
    EXPECT_TRUE(painted(*title, kTitleRow, 9, 24, kRed, kWhite));
    EXPECT_TRUE(painted(*title, 1, 1, 40, kBlack, kWhite));
    pupil.press("C-c");
    EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSize,
                         ::testing::Values(SizeCase{"Exactly40x25", 40, 25},
                                           SizeCase{"SingleWidthUpTo79", 79, 25},
                                           SizeCase{"DoubleWidthFrom80", 80, 25},
                                           SizeCase{"Centred100x30", 100, 30},
                                           SizeCase{"OddSize85x28", 85, 28}),
                         ByName());

TmuxDriver::Predicate tooSmallNotice() {
    return [](const Grid& grid) {
        return !grid.fits && grid.terminalLines.size() >= 2 &&
               grid.terminalLines[0] == "Kicsi az ablak." &&
               grid.terminalLines[1] == "Legalább 40x25 kell.";
    };
}

// Resized while the difficulty question waits: nothing else would draw the
// screen again.
TEST(TerminalResize, RedrawsForTheNewSize) {
    TmuxDriver pupil(kProgram, {100, 30});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.resize(39, 25);
    EXPECT_TRUE(pupil.waitFor(tooSmallNotice(), kScreenTimeout)) << pupil.lastCapture().dump();
    pupil.resize(80, 25);
    const Grid back = waitOrFail(pupil, shows(kDifficultyQuestion), "question at 80x25");
    EXPECT_TRUE(back.layoutFaults.empty()) << back.dump();
    EXPECT_TRUE(painted(back, 13, 16, 1, kBrown, kWhite, true));
    pupil.resize(40, 24);
    EXPECT_TRUE(pupil.waitFor(tooSmallNotice(), kScreenTimeout)) << pupil.lastCapture().dump();
    pupil.resize(45, 26);
    const Grid single = waitOrFail(pupil, shows(kDifficultyQuestion), "question at 45x26");
    EXPECT_TRUE(single.layoutFaults.empty()) << single.dump();
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.press("C-c");
    EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
    expectTerminalGivenBack(pupil);
}

// Rows 1 to 25 exactly as `rows` says, and nothing anywhere else.
::testing::AssertionResult exactly(const Grid& grid, const std::vector<ScreenRow>& rows) {
    if (!grid.fits) return ::testing::AssertionFailure() << grid.dump();
    for (int row = 1; row <= Grid::kRows; ++row) {
        std::string expected;
        for (const ScreenRow& line : rows) {
            if (line.row == row) expected = line.text;
        }
        if (grid.row(row) != expected) {
            return ::testing::AssertionFailure()
                   << "row " << row << " is \"" << grid.row(row) << "\"\n"
                   << grid.dump();
        }
    }
    if (!grid.layoutFaults.empty()) return ::testing::AssertionFailure() << grid.dump();
    return ::testing::AssertionSuccess();
}

// A window dragged at its corner: a hundred sizes without a pause, several
// times over, each storm ending on a size that fits or one that does not.
TEST(TerminalResize, StormsLeaveTheExactScreen) {
    TmuxDriver pupil(kProgram, {80, 25});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    constexpr int kStorms = 6;
    for (int storm = 0; storm < kStorms; ++storm) {
        SCOPED_TRACE("storm " + std::to_string(storm + 1));
        for (int step = 0; step < 100; ++step) {
            pupil.resize(30 + (step * 7 + storm * 13) % 90, 18 + (step * 5 + storm) % 20);
        }
        const bool small = storm % 3 == 2;
        const int width = small ? 39 : 60 + storm * 9;
        pupil.resize(width, small ? 30 : 25 + storm);
        if (small) {
            EXPECT_TRUE(pupil.waitFor(tooSmallNotice(), kScreenTimeout))
                << pupil.lastCapture().dump();
            continue;
        }
        // A slow machine may still be drawing the storm: wait for the last
        // size's screen, then judge the screen as it stays. A wrong screen
        // stays wrong, as nothing draws the waiting question again.
        pupil.waitFor(
            [&](const Grid& grid) { return grid.fits && exactly(grid, kDifficultyQuestion); },
            kScreenTimeout);
        pupil.waitFor([](const Grid&) { return false; }, 1s);
        const Grid settled = pupil.capture();
        EXPECT_TRUE(exactly(settled, kDifficultyQuestion));
        EXPECT_TRUE(painted(settled, 11, 9, 23, kBrown, kWhite));
        EXPECT_TRUE(painted(settled, 13, 30, 1, kBrown, kWhite, true));
    }
    pupil.resize(80, 25);
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question after the storms");
    pupil.type("i");
    EXPECT_TRUE(exactly(waitOrFail(pupil, shows(kLevelMenu), "level menu"), kLevelMenu));
    pupil.press("C-c");
    EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
    expectTerminalGivenBack(pupil);
}

struct LocaleCase {
    const char* name;
    std::vector<std::string> environment;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

class Locale : public ::testing::TestWithParam<LocaleCase> {};

// Whatever the locale, the accented letters come out.
TEST_P(Locale, ShowsAccentedLetters) {
    TmuxDriver pupil(kProgram, {80, 25, GetParam().environment});
    const auto title = pupil.waitFor(shows({{kTitleRow, kTitle}}), kScreenTimeout);
    ASSERT_TRUE(title) << pupil.lastCapture().dump();
    EXPECT_TRUE(painted(*title, kTitleRow, 9, 24, kRed, kWhite));
    pupil.press("C-c");
    EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
    expectTerminalGivenBack(pupil);
}

INSTANTIATE_TEST_SUITE_P(Environments, Locale,
                         ::testing::Values(LocaleCase{"NoLocaleVariables", {"TERM=tmux-256color"}},
                                           LocaleCase{"CLocale", {"TERM=tmux-256color", "LANG=C"}},
                                           LocaleCase{"PosixOverridesUtf8",
                                                      {"TERM=tmux-256color", "LANG=C.UTF-8",
                                                       "LC_ALL=POSIX"}},
                                           LocaleCase{"Xterm256Colors", {"TERM=xterm-256color"}},
                                           LocaleCase{"EightColors", {"TERM=screen"}}),
                         ByName());

struct UnusableTerminalCase {
    const char* name;
    std::vector<std::string> environment;
    std::string message;
};

void PrintTo(const UnusableTerminalCase& c, std::ostream* out) {
    *out << c.name;
}

class UnusableTerminal : public ::testing::TestWithParam<UnusableTerminalCase> {};

TEST_P(UnusableTerminal, SaysWhyAndLeavesTheTerminalAlone) {
    const UnusableTerminalCase& c = GetParam();
    TmuxDriver pupil(kProgram, {80, 25, c.environment});
    EXPECT_EQ(pupil.ending(), exitedWith(1));
    const auto screen = pupil.waitFor(
        [&](const Grid& grid) {
            return !grid.terminalLines.empty() && grid.terminalLines[0] == c.message;
        },
        5s);
    EXPECT_TRUE(screen) << pupil.lastCapture().dump();
    expectTerminalGivenBack(pupil);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UnusableTerminal,
    ::testing::Values(
        UnusableTerminalCase{"EmptyEnvironment", {}, "szamolas: ismeretlen terminál: TERM="},
        UnusableTerminalCase{"UnknownTerm",
                             {"TERM=no-such-terminal"},
                             "szamolas: ismeretlen terminál: TERM=no-such-terminal"},
        // Without cursor addressing the screen would stay blank and take keys blind.
        UnusableTerminalCase{"DumbTerminal",
                             {"TERM=dumb", "LANG=C.UTF-8"},
                             "szamolas: a terminál nem tudja a kurzort mozgatni: TERM=dumb"}),
    ByName());

// ---------------------------------------------------------------------------
// No terminal at all

TEST(NoTerminal, StdinNotATerminalIsOneLineOnStderr) {
    const testing::TempDir dir("szamolas_e2e");
    const testing::Finished done =
        testing::runChild({kProgram}, testing::inheritedEnvironment(), dir.path());
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.out, "");
    ASSERT_FALSE(done.err.empty());
    EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << done.err;
    EXPECT_EQ(done.err, "szamolas: a szabványos bemenet és kimenet nem terminál\n");
}

}  // namespace
}  // namespace szamolas::e2e
