/*
 * Plays the pupil against the program in a tmux terminal and checks what the screens show.
 * Predicates describe an expected screen, waitOrFail waits until the driver captures one that
 * meets them, and the checks then read that captured grid rather than the live terminal. Steps
 * wait for a question before typing, because keys are sent without knowing which entry will take
 * them. What carries over from step to step is the driver's last capture, which playTasks reads
 * right after waitForTask. startRun leads to the first task, playTasks through the tasks, and
 * expectEvaluation reads the screen that follows them.
 */
#include "pupil_steps.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "screen/text.h"

#ifndef SZAMOLAS_PROGRAM
#error "SZAMOLAS_PROGRAM must give the path of the program under test"
#endif

namespace szamolas::e2e {

using namespace std::chrono_literals;

// The built program, unless SZAMOLAS_PROGRAM in the environment names another build.
const std::string kProgram = [] {
    // The quoted name is the environment variable, the bare one below is the macro fixed at build
    // time. A variable that is set but empty counts as not set.
    const char* chosen = std::getenv("SZAMOLAS_PROGRAM");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : SZAMOLAS_PROGRAM);
}();

// The clock is steady, so a change of the system time during a test cannot distort the pauses
// measured with this.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The quotes make a blank cell visible in a failure message.
std::string describe(const ScreenCell& cell) {
    std::ostringstream out;
    out << '\'' << cell.ch << "' fg " << cell.fg << " bg " << cell.bg
        << (cell.blink ? " blinking" : "");
    return out.str();
}

::testing::AssertionResult painted(const Grid& grid, int row, int col, int length, Color fg,
                                   Color bg, bool blink) {
    // Only colours and blinking are compared, not characters, and the first cell that differs ends
    // the check. The run includes its first column: column 11 with length 18 covers 11 to 28.
    for (int c = col; c < col + length; ++c) {
        const ScreenCell& cell = grid.cell(row, c);
        if (cell.fg != colorNumber(fg) || cell.bg != colorNumber(bg) || cell.blink != blink) {
            return ::testing::AssertionFailure()
                   << "row " << row << " column " << c << " is " << describe(cell) << ", not fg "
                   << colorNumber(fg) << " bg " << colorNumber(bg) << (blink ? " blinking" : "")
                   << "\n"
                   << grid.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

bool looksDifferent(const ScreenCell& a, const ScreenCell& b) {
    if (a.ch != b.ch || a.bg != b.bg) return true;
    // The characters are equal by now, so looking at one of them tells whether both cells are
    // blank.
    return a.ch != " " && (a.fg != b.fg || a.blink != b.blink);
}

::testing::AssertionResult looksSame(const Grid& before, const Grid& after, int row, int fromCol) {
    std::ostringstream differences;
    int count = 0;
    for (int r = 1; r <= Grid::kRows; ++r) {
        for (int c = 1; c <= Grid::kCols; ++c) {
            // Rows count from 1, so the default row 0 never matches here and no cell is left out.
            if (r == row && c >= fromCol) continue;
            if (!looksDifferent(before.cell(r, c), after.cell(r, c))) continue;
            // Every difference is counted but only the first five are spelled out; the two dumps
            // show the rest.
            if (++count <= 5) {
                differences << "row " << r << " column " << c << ": " << describe(before.cell(r, c))
                            << " became " << describe(after.cell(r, c)) << '\n';
            }
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " cells changed:\n"
                                         << differences.str() << "before:\n"
                                         << before.dump() << "after:\n"
                                         << after.dump();
}

TmuxDriver::Predicate shows(std::vector<ScreenRow> rows) {
    // The predicate owns its rows, so it can outlive the caller's list. With an empty list it
    // accepts any grid that fits, which answerZeroFirst uses to wait for the cursor alone.
    return [rows = std::move(rows)](const Grid& grid) {
        if (!grid.fits) return false;
        for (const ScreenRow& expected : rows) {
            // The whole row must match: leading blanks fix the column of the text, and anything
            // extra behind it fails.
            if (grid.row(expected.row) != expected.text) return false;
        }
        return true;
    };
}

// These lists name only the rows that identify a screen; what stands on other rows does not matter
// to shows.
const std::vector<ScreenRow> kDifficultyQuestion = {{11, "        Nehézségi fok beállítás"},
                                                    {13, "        Kéred (I)/Nem kéred (N)"}};
const std::vector<ScreenRow> kLevelMenu = {{12, "          Nehézségi fok: 1 - 8"},
                                           {13, "           Saját beállítás: S"}};
const std::vector<ScreenRow> kTaskCountQuestion = {{13, "       Hány feladatból álljon ?"}};
const std::vector<ScreenRow> kTimeLimitQuestion = {{10, "        Mennyi ideig tartson ?"},
                                                   {12, "   Percet, másodpercet írjuk egybe !"},
                                                   {13, "   (Például 6 perc 30 másodperc:630)"},
                                                   {15, "   Végtelenre állítás:  Csak ENTER !"}};
const std::vector<ScreenRow> kStartPrompt = {{13, "   Ha kezdhetjük nyomj le egy gombot !"}};
const std::vector<ScreenRow> kKeepSettingsQuestion = {{13, "        Beállítás marad ? (I/N)"}};
const std::vector<ScreenRow> kClosingScreen = {{12, "                V é g e"},
                                               {22, "        Készítette: Vardoka"}};
const std::string kContinueQuestion = "        Akarod folytatni ? (I/N)";

TmuxDriver::Predicate entryAt(std::vector<ScreenRow> rows, int row, int col) {
    return [screen = shows(std::move(rows)), row, col](const Grid& grid) {
        // The question's text alone does not prove that the entry is open, so the cursor must also
        // be visible at the exact place.
        return screen(grid) && grid.cursorVisible && grid.cursorRow == row && grid.cursorCol == col;
    };
}

Grid waitOrFail(TmuxDriver& pupil, const TmuxDriver::Predicate& ready, const char* what,
                std::chrono::milliseconds timeout) {
    auto grid = pupil.waitFor(ready, timeout);
    if (!grid) {
        // An exception, because a fatal gtest assertion can only return from a void function and
        // this one must hand back a grid. It also stops the calling steps, which would otherwise
        // type into the wrong screen.
        throw std::runtime_error(std::string("no ") + what + " on the screen:\n" +
                                 pupil.lastCapture().dump());
    }
    // A layout fault fails the test but lets it go on.
    EXPECT_TRUE(grid->layoutFaults.empty()) << what << ":\n" << grid->dump();
    return *grid;
}

void expectTerminalGivenBack(TmuxDriver& pupil) {
    // Two empty settings would compare equal and prove nothing, so there must be something to
    // compare first.
    EXPECT_FALSE(pupil.sttyBefore().empty());
    EXPECT_EQ(pupil.sttyAfter(), pupil.sttyBefore());
    // A new capture, since the last one may date from before the program ended.
    const Grid after = pupil.capture();
    EXPECT_FALSE(after.alternateScreen) << after.dump();
    EXPECT_TRUE(after.cursorVisible);
}

// ---------------------------------------------------------------------------
// Tasks as row 13 shows them

const std::map<std::string, int> kAnswerColumns = {
    {"n*n", 15},   {"n+n", 17},   {"(n+n)*n", 22}, {"n*(n+n)", 22}, {"n*n+n*n", 25},
    {"n*n+n", 21}, {"n+n*n", 21}, {"n+n+n", 23},   {"n*n*n", 18},   {"(n+n)*(n+n)", 30}};

// Gives nothing while the "=", a readable task or the prompt is missing, so waitForTask takes a
// half-drawn screen as not ready and keeps waiting.
std::optional<PosedTask> readPosedTask(const Grid& grid) {
    // Taken with text, which keeps trailing blanks; the search for "? " below needs the blank
    // after the question mark.
    const std::string row = grid.text(kTaskRow, 1, Grid::kCols);
    const size_t equals = row.find('=');
    if (equals == std::string::npos) return std::nullopt;
    PosedTask posed;
    posed.line = row.substr(0, equals + 1);
    const auto task = testing::readTaskLine(std::string_view(row).substr(0, equals));
    if (!task) return std::nullopt;
    posed.task = *task;
    // The task line is ASCII, so bytes and columns agree.
    const size_t question = row.find("? ", equals);
    if (question != std::string::npos) {
        // Positions in the string count from 0 and columns from 1: "? " found at 14 stands in
        // column 15, and the entry opens in column 17.
        posed.promptColumn = static_cast<int>(question) + 1;
        return posed;
    }
    // No prompt behind the task, so it must open the next row; the entry is then in column 3.
    if (grid.text(kTaskRow + 1, 1, 2) != "? ") return std::nullopt;
    posed.promptRow = kTaskRow + 1;
    posed.promptColumn = 1;
    return posed;
}

std::string statusRowOfQuestion(int taskCount, int number) {
    return " Kérdésszám: " + std::to_string(taskCount) + "/ " + std::to_string(number) + ".";
}

PosedTask waitForTask(TmuxDriver& pupil, int taskCount, int number) {
    const std::string statusRow = statusRowOfQuestion(taskCount, number);
    const Grid grid = waitOrFail(
        pupil,
        [&](const Grid& g) {
            // The status row carries the task's number, so the previous task's screen, with its
            // own open entry, is not taken for this one.
            if (!g.fits || g.row(6) != statusRow || !g.cursorVisible) return false;
            const auto posed = readPosedTask(g);
            return posed && g.cursorRow == posed->promptRow && g.cursorCol == posed->entryColumn();
        },
        "task screen");
    // The predicate has just read a task from this same grid, so the result is there to
    // dereference.
    return *readPosedTask(grid);
}

bool isMinutesAndSeconds(const std::string& text) {
    // The cast matters: isdigit is undefined for negative values, which bytes of accented letters
    // can be where char is signed.
    const auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])); };
    // The text must have at least five characters. From the sixth on only blanks may follow, so
    // "01:30 " passes and "01:300" does not.
    return text.find_first_not_of(' ', 5) == std::string::npos && digit(0) && digit(1) &&
           text[2] == ':' && digit(3) && digit(4);
}

std::string signedNumber(double value) {
    // The sign has a place of its own, a blank for zero and above. The absolute value keeps the
    // minus from being written twice.
    return (value < 0 ? "-" : " ") + testing::answerText(std::abs(value));
}

// ---------------------------------------------------------------------------
// Runs

void expectStatusBlock(const Grid& grid, const std::string& level, int taskCount, int number,
                       int wrongSoFar) {
    EXPECT_EQ(grid.row(2), "           Nehézségi fok: " + level) << grid.dump();
    // The label starts in column 12, so the painted run takes in one blank before it and, with a
    // one-character level, one after it.
    EXPECT_TRUE(painted(grid, 2, 11, 18, kWhite, kBlack));
    EXPECT_EQ(grid.text(4, 1, 26), " Eddig számolhatsz: V     ") << grid.dump();
    EXPECT_EQ(grid.text(4, 27, 8), "Eltelt: ") << grid.dump();
    // Only the form is checked, as the time itself depends on how fast the test runs.
    EXPECT_TRUE(isMinutesAndSeconds(grid.text(4, 35, 6))) << grid.dump();
    EXPECT_TRUE(painted(grid, 4, 1, 40, kBlack, kWhite));
    EXPECT_EQ(grid.row(6), statusRowOfQuestion(taskCount, number));
    // Tasks before this one that were not wrong were right: at task 4 with one wrong answer, 4 - 1
    // - 1 gives 2.
    EXPECT_EQ(grid.row(7), " Jó válasz: " + std::to_string(number - 1 - wrongSoFar));
    EXPECT_EQ(grid.row(8), " Rossz válasz: " + std::to_string(wrongSoFar));
}

// Does not wait for anything itself: the entry must already be open, and the caller checks what
// follows.
void answer(TmuxDriver& pupil, double value) {
    pupil.type(testing::answerText(value));
    pupil.press("Enter");
}

// Nothing is counted and no feedback shows: the screen looks as before.
void answerZeroFirst(TmuxDriver& pupil, const PosedTask& posed, const Grid& taskScreen) {
    // With a result of 0 the typed 0 would simply be the right answer. The assertion leaves this
    // function only, not the test.
    ASSERT_NE(posed.task.result, 0) << posed.line;
    const int entry = posed.entryColumn();
    pupil.type("0");
    // The typed 0 must be seen before Enter. Otherwise the screen from before it, with the cursor
    // at the entry and a blank there, would already pass as asked again.
    waitOrFail(pupil, entryAt({}, kTaskRow, entry + 1), "typed 0");
    pupil.press("Enter");
    // The cursor goes back before the 0 is wiped, and a capture may fall in
    // between: the entry is asked again once the 0 is gone too.
    const auto zeroWiped = [](int col) {
        return [col](const Grid& grid) { return grid.cell(kTaskRow, col).ch == " "; };
    };
    const auto askedAgain = [cursor = entryAt({}, kTaskRow, entry), wiped = zeroWiped(entry)](
                                const Grid& grid) { return cursor(grid) && wiped(grid); };
    const Grid again = waitOrFail(pupil, askedAgain, "entry asked again");
    EXPECT_TRUE(looksSame(taskScreen, again));
    answer(pupil, posed.task.result);
}

void answerWrong(TmuxDriver& pupil, const PosedTask& posed) {
    // One more than the result, but never the 0 that counts as no answer.
    const double wrong = posed.task.result + (posed.task.result == -1 ? 2 : 1);
    // A result of 5 gives 6, while -1 gives 1 instead of 0.
    answer(pupil, wrong);
    const Grid feedback =
        waitOrFail(pupil,
                   shows({{16, "      Rossz válasz !"},
                          {17, " A helyes eredmény=" + signedNumber(posed.task.result)}}),
                   "wrong-answer feedback");
    // The task must stay readable beside the feedback. Its line is ASCII, so its size is also its
    // width in columns.
    EXPECT_EQ(feedback.text(kTaskRow, 1, static_cast<int>(posed.line.size())), posed.line);
    // A key ends the 8 s pause at once, and is used up by it: a digit that
    // reached the next entry would spoil its answer.
    const auto keyTime = Clock::now();
    pupil.type("7");
    // The outcome needs no check here: if the feedback stays, the wait runs its 10 s and the limit
    // below fails. Being longer than the pause, it also measures a key that was ignored.
    pupil.waitFor([](const Grid& g) { return g.blankRow(16); }, 10s);
    const double pause = secondsSince(keyTime);
    std::cout << "[ timing ] feedback gone " << pause << " s after the key\n";
    EXPECT_LT(pause, 5.0) << "the key did not end the pause";
}

std::vector<Answer> playTasks(TmuxDriver& pupil, const std::string& level, int taskCount,
                              const AnswerChoice& choose) {
    std::vector<Answer> given;
    int wrongSoFar = 0;
    for (int number = 1; number <= taskCount; ++number) {
        SCOPED_TRACE("task " + std::to_string(number));
        const PosedTask posed = waitForTask(pupil, taskCount, number);
        // Kept from before anything is typed, as answerZeroFirst compares the reopened entry with
        // it.
        const Grid taskScreen = pupil.lastCapture();
        expectStatusBlock(taskScreen, level, taskCount, number, wrongSoFar);
        const auto column = kAnswerColumns.find(posed.task.shape);
        // Ends the run early, so the caller can get fewer answers than tasks.
        if (column == kAnswerColumns.end()) {
            ADD_FAILURE() << "unknown task " << posed.line;
            return given;
        }
        EXPECT_EQ(posed.promptColumn, column->second) << posed.line;
        // The choice is made with the task in view, so it can depend on the result, for instance
        // to use ZeroFirst only where that is not 0.
        given.push_back(choose(number, posed));
        switch (given.back()) {
            case Answer::Right:
                answer(pupil, posed.task.result);
                break;
            case Answer::ZeroFirst:
                answerZeroFirst(pupil, posed, taskScreen);
                break;
            case Answer::Wrong:
                answerWrong(pupil, posed);
                // Shows in the status block of the next task. ZeroFirst adds nothing here, since
                // it ends with the right result.
                ++wrongSoFar;
                break;
        }
    }
    return given;
}

void playRun(TmuxDriver& pupil, const RunPlan& plan) {
    // Tasks count from 1 and the plan's answers from 0.
    playTasks(pupil, plan.level, static_cast<int>(plan.answers.size()),
              [&](int number, const PosedTask&) { return plan.answers[number - 1]; });
}

Grid expectEvaluation(TmuxDriver& pupil, const RunPlan& plan) {
    // Only the number of tasks comes from the answers. The plan states correct, percent and grade
    // itself, and they must agree with them: one wrong answer in four goes with 3, "75" and "4".
    const int tasks = static_cast<int>(plan.answers.size());
    const Grid grid = waitOrFail(
        pupil, shows({{2, "               Értékelés"}, {21, kContinueQuestion}}), "evaluation");
    EXPECT_EQ(grid.row(4), "       Nehézségi fok:   " + plan.level) << grid.dump();
    EXPECT_TRUE(painted(grid, 4, 7, 16, kWhite, kBlack));
    EXPECT_TRUE(painted(grid, 4, 24, 3, kWhite, kBlack));
    EXPECT_EQ(grid.text(6, 1, 23), "      Eddig dolgoztál: ") << grid.dump();
    // The 17 columns reach to column 40, so nothing but blanks may follow the time.
    EXPECT_TRUE(isMinutesAndSeconds(grid.text(6, 24, 17))) << grid.dump();
    EXPECT_EQ(grid.row(8), "      Feladatok száma:  " + std::to_string(tasks)) << grid.dump();
    // Equal to the number of tasks because the plan is played to its end.
    EXPECT_EQ(grid.row(10), "      Utolsó f. száma:  " + std::to_string(tasks)) << grid.dump();
    EXPECT_EQ(grid.row(12), "      Helyes válasz:    " + std::to_string(plan.correct))
        << grid.dump();
    EXPECT_EQ(grid.row(14), "      Teljesített %:    " + plan.percent) << grid.dump();
    EXPECT_EQ(grid.text(18, 13, 10), "Érdemjegy:") << grid.dump();
    EXPECT_EQ(grid.text(18, 23, 3), "  " + plan.grade) << grid.dump();
    EXPECT_TRUE(painted(grid, 18, 13, 10, kWhite, kRed));
    EXPECT_TRUE(painted(grid, 18, 25, 1, kWhite, kRed));
    // Eight blanks and the 20 characters up to the bracket come first, so columns 29 to 31 hold
    // I/N, the only part that blinks.
    EXPECT_TRUE(painted(grid, 21, 29, 3, kDarkGrey, kWhite, true));
    EXPECT_TRUE(painted(grid, 21, 9, 20, kDarkGrey, kWhite));
    return grid;
}

void expectRefused(TmuxDriver& pupil, const std::string& typed, const ScreenRow& entry,
                   const std::vector<ScreenRow>& question) {
    // Counted in characters, as accented letters take more than one byte. The entry's text must
    // include the blank before the cursor: the task count question is 32 wide with it, which puts
    // the entry in column 33.
    const int column = textLength(entry.text) + 1;
    pupil.type(typed);
    // Without seeing the typed text first, the still empty entry from before would pass for the
    // question asked again.
    waitOrFail(pupil,
               entryAt({{entry.row, entry.text + typed}}, entry.row, column + textLength(typed)),
               "typed entry");
    pupil.press("Enter");
    waitOrFail(pupil, entryAt(question, entry.row, column), "question asked again");
}

void startWithoutLimit(TmuxDriver& pupil) {
    waitOrFail(pupil, entryAt(kTimeLimitQuestion, kTimeLimitRow, kTimeLimitColumn), "time limit");
    // Enter on the empty entry means no time limit.
    pupil.press("Enter");
    // The start prompt must be up before the key is sent, or the time-limit entry might take it.
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press("Space");
}

PosedTask startRun(TmuxDriver& pupil, const std::string& levelKey, int taskCount) {
    // The tune plays before this question, hence the longer timeout.
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    // The level is a single key without Enter, unlike the task count below.
    pupil.type(levelKey);
    waitOrFail(pupil, entryAt(kTaskCountQuestion, kTaskCountRow, kTaskCountColumn),
               "task count question");
    pupil.type(std::to_string(taskCount));
    pupil.press("Enter");
    startWithoutLimit(pupil);
    return waitForTask(pupil, taskCount, 1);
}

// ---------------------------------------------------------------------------
// Moments

void reach(TmuxDriver& pupil, Moment moment) {
    // Each moment is reached from the program's start, so the driver must be fresh.
    switch (moment) {
        case Moment::Tune:
            waitOrFail(pupil, shows({{kTitleRow, kTitle}}), "title");
            return;
        case Moment::DifficultyQuestion:
            waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
            return;
        case Moment::TaskCountEntry:
            waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
            pupil.type("i");
            waitOrFail(pupil, shows(kLevelMenu), "level menu");
            // The level key takes effect at once, so the 1 after it is the first digit of the task
            // count.
            pupil.type("7");
            pupil.type("1");
            // Half typed, with the cursor shown.
            waitOrFail(pupil, entryAt({{13, "       Hány feladatból álljon ? 1"}}, 13, 34),
                       "task count being typed");
            return;
        case Moment::TaskAnswer:
            startRun(pupil, "1", 4);
            return;
        case Moment::WrongAnswerPause: {
            const PosedTask posed = startRun(pupil, "1", 4);
            answer(pupil, posed.task.result + 1);
            // Returns with the pause still running; the caller has to act before its 8 s are over.
            waitOrFail(pupil, shows({{16, "      Rossz válasz !"}}), "wrong-answer feedback");
            return;
        }
    }
}

}  // namespace szamolas::e2e
