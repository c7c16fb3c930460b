// What a pupil does at the program's screens, and what the screens should
// show, shared by the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screen/colors.h"
#include "task_reader.h"
#include "tmux_driver.h"

namespace szamolas::e2e {

using Clock = std::chrono::steady_clock;

// The program under test.
extern const std::string kProgram;

// The colours that the screens use.
inline constexpr Color kBlack = Color::Black;
inline constexpr Color kBlue = Color::Blue;
inline constexpr Color kRed = Color::Red;
inline constexpr Color kBrown = Color::Brown;
inline constexpr Color kWhite = Color::White;
inline constexpr Color kDarkGrey = Color::DarkGrey;

// The tune alone lasts about 10.4 s; a busy machine may stretch it.
inline constexpr std::chrono::seconds kPastTheTune{40};
inline constexpr std::chrono::seconds kScreenTimeout{15};

inline constexpr int kTitleRow = 12;
inline const std::string kTitle = "         Számolási készségmérés";

double secondsSince(Clock::time_point start);

std::string describe(const ScreenCell& cell);

// Every cell of the run has these colours, and blinks or not.
::testing::AssertionResult painted(const Grid& grid, int row, int col, int length, Color fg,
                                   Color bg, bool blink = false);

// A reader tells these cells apart: another character, background, or, on a
// visible character, colour or blinking. A blank's own colour cannot be seen.
bool looksDifferent(const ScreenCell& a, const ScreenCell& b);

// Both screens look the same, except on `row` from `fromCol` on (row 0:
// everywhere).
::testing::AssertionResult looksSame(const Grid& before, const Grid& after, int row = 0,
                                     int fromCol = 1);

// Names parameterised cases after their `name` field.
struct ByName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

struct ScreenRow {
    int row;
    std::string text;  // trailing blanks left out
};

TmuxDriver::Predicate shows(std::vector<ScreenRow> rows);

extern const std::vector<ScreenRow> kDifficultyQuestion;
extern const std::vector<ScreenRow> kLevelMenu;
extern const std::vector<ScreenRow> kTaskCountQuestion;
extern const std::vector<ScreenRow> kTimeLimitQuestion;
extern const std::vector<ScreenRow> kStartPrompt;
extern const std::vector<ScreenRow> kKeepSettingsQuestion;
extern const std::vector<ScreenRow> kClosingScreen;
extern const std::string kContinueQuestion;

// Where the two entries before a run open.
inline constexpr int kTaskCountRow = 13;
inline constexpr int kTaskCountColumn = 33;
inline constexpr int kTimeLimitRow = 10;
inline constexpr int kTimeLimitColumn = 32;

// The entry is open at (row, col): the cursor shows there.
TmuxDriver::Predicate entryAt(std::vector<ScreenRow> rows, int row, int col);

// The screen once `ready` holds, with its layout checked; throws with the
// last screen when it never comes.
Grid waitOrFail(TmuxDriver& pupil, const TmuxDriver::Predicate& ready, const char* what,
                std::chrono::milliseconds timeout = kScreenTimeout);

// The terminal is as it was before the program: the same modes, the normal
// screen back and the cursor shown.
void expectTerminalGivenBack(TmuxDriver& pupil);

// ---------------------------------------------------------------------------
// Tasks as row 13 shows them

using testing::TaskLine;

// Where each kind of task asks for its answer.
extern const std::map<std::string, int> kAnswerColumns;

inline constexpr int kTaskRow = 13;

struct PosedTask {
    std::string line;  // row 13 up to "="
    TaskLine task;
    // Where "? " stands: row 13 after the task, or, when the task line would
    // reach the answer column, the start of the row under it.
    int promptRow = kTaskRow;
    int promptColumn = 0;
    int entryColumn() const { return promptColumn + 2; }
};

std::optional<PosedTask> readPosedTask(const Grid& grid);

std::string statusRowOfQuestion(int taskCount, int number);

// The task screen of `number`, complete: the answer entry is open after "? ".
// The screen itself is the driver's last capture.
PosedTask waitForTask(TmuxDriver& pupil, int taskCount, int number);

// "MM:SS" and nothing after it.
bool isMinutesAndSeconds(const std::string& text);

std::string signedNumber(double value);

// ---------------------------------------------------------------------------
// Runs

enum class Answer { Right, ZeroFirst, Wrong };

struct RunPlan {
    std::string level;
    std::vector<Answer> answers;
    int correct;
    std::string percent;
    std::string grade;
};

void expectStatusBlock(const Grid& grid, const std::string& level, int taskCount, int number,
                       int wrongSoFar);

void answer(TmuxDriver& pupil, double value);

// A 0 while the result is not 0: the same entry opens again on the same
// screen `taskScreen`, and then the right result.
void answerZeroFirst(TmuxDriver& pupil, const PosedTask& posed, const Grid& taskScreen);

// One more than the result, then a key that ends the pause.
void answerWrong(TmuxDriver& pupil, const PosedTask& posed);

// How the pupil answers task `number` on seeing it.
using AnswerChoice = std::function<Answer(int number, const PosedTask& posed)>;

// Plays tasks 1..taskCount, checking each task screen; gives the answers given.
std::vector<Answer> playTasks(TmuxDriver& pupil, const std::string& level, int taskCount,
                              const AnswerChoice& choose);

void playRun(TmuxDriver& pupil, const RunPlan& plan);

Grid expectEvaluation(TmuxDriver& pupil, const RunPlan& plan);

// Typed at `entry` (its row and the text before the cursor), and after Enter
// the same empty entry waits again.
void expectRefused(TmuxDriver& pupil, const std::string& typed, const ScreenRow& entry,
                   const std::vector<ScreenRow>& question);

// From the time-limit screen: no limit, then a key at the start prompt.
void startWithoutLimit(TmuxDriver& pupil);

// From the difficulty question through level `levelKey`, `taskCount` tasks
// and no time limit to the first task screen.
PosedTask startRun(TmuxDriver& pupil, const std::string& levelKey, int taskCount);

// ---------------------------------------------------------------------------
// Moments at which the program waits

enum class Moment {
    Tune,                // the title flashing
    DifficultyQuestion,  // a key
    TaskCountEntry,      // an entry half typed
    TaskAnswer,          // the first task's entry
    WrongAnswerPause,    // the 8 s after a wrong answer
};

void reach(TmuxDriver& pupil, Moment moment);

}  // namespace szamolas::e2e
