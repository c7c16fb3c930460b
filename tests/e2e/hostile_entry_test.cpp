// Whatever is typed into an entry changes the entry and nothing else: it
// stays on its row, and what is no number is cleared and asked again there.
#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pupil_steps.h"
#include "screen/text.h"

namespace szamolas::e2e {
namespace {

struct Stroke {
    bool literal;      // typed as text, or pressed as a tmux key name
    std::string keys;  // the text, or the key name
};

Stroke typed(std::string text) {
    return {true, std::move(text)};
}
Stroke pressed(std::string key) {
    return {false, std::move(key)};
}

struct Attempt {
    std::vector<Stroke> strokes;
    // What the entry shows, before the end of the row cuts it off.
    std::string shown;
};

struct HostileCase {
    const char* name;
    std::vector<Attempt> attempts;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// The rest of the entry's row, from `col` to the edge.
std::string entryText(const Grid& grid, int row, int col) {
    return grid.text(row, col, Grid::kCols + 1 - col);
}

std::string paddedToEdge(const std::string& text, int col) {
    return text + std::string(static_cast<size_t>(Grid::kCols + 1 - col - textLength(text)), ' ');
}

// Typed into the open entry at (row, col) of `before`, the attempt shows
// there alone; Enter clears it and the same entry waits on the same screen.
void expectOnlyTheEntryChanges(TmuxDriver& pupil, const Grid& before, int row, int col,
                               const Attempt& attempt) {
    const std::string title = pupil.paneTitle();
    for (const Stroke& stroke : attempt.strokes) {
        if (stroke.literal) {
            pupil.type(stroke.keys);
        } else {
            pupil.press(stroke.keys);
        }
    }
    // The entry keeps the last column for the cursor.
    const std::string shown = midText(attempt.shown, 1, Grid::kCols - col);
    const int cursorCol = col + textLength(shown);
    const Grid typing = waitOrFail(
        pupil,
        [&](const Grid& grid) {
            return grid.fits && entryText(grid, row, col) == paddedToEdge(shown, col) &&
                   grid.cursorVisible && grid.cursorRow == row && grid.cursorCol == cursorCol;
        },
        "typed entry");
    EXPECT_TRUE(looksSame(before, typing, row, col));
    pupil.press("Enter");
    const Grid again = waitOrFail(
        pupil,
        [&](const Grid& grid) {
            return grid.fits && entryText(grid, row, col) == paddedToEdge("", col) &&
                   grid.cursorVisible && grid.cursorRow == row && grid.cursorCol == col;
        },
        "entry asked again");
    EXPECT_TRUE(looksSame(before, again));
    EXPECT_EQ(pupil.paneTitle(), title);
}

void expectOnlyTheEntryChanges(TmuxDriver& pupil, const Grid& before, int row, int col,
                               const std::vector<Attempt>& attempts) {
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE("entry \"" + attempt.shown + "\"");
        ASSERT_FALSE(attempt.shown.empty()) << "Enter would not show it was read";
        // A screen that never comes throws; failing here lets the trace name the attempt.
        try {
            expectOnlyTheEntryChanges(pupil, before, row, col, attempt);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
}

class HostileEntry : public ::testing::TestWithParam<HostileCase> {};

// The same hostile entries at the task count, at the time limit and at an
// answer; the good entry after them still counts.
TEST_P(HostileEntry, ChangesOnlyTheEntry) {
    const std::vector<Attempt>& attempts = GetParam().attempts;
    TmuxDriver pupil(kProgram, {});
    waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    pupil.type("i");
    waitOrFail(pupil, shows(kLevelMenu), "level menu");
    pupil.type("1");
    {
        SCOPED_TRACE("task count");
        const Grid question = waitOrFail(
            pupil, entryAt(kTaskCountQuestion, kTaskCountRow, kTaskCountColumn), "task count");
        ASSERT_NO_FATAL_FAILURE(
            expectOnlyTheEntryChanges(pupil, question, kTaskCountRow, kTaskCountColumn, attempts));
        pupil.type("4");
        pupil.press("Enter");
    }
    {
        SCOPED_TRACE("time limit");
        const Grid question = waitOrFail(
            pupil, entryAt(kTimeLimitQuestion, kTimeLimitRow, kTimeLimitColumn), "time limit");
        ASSERT_NO_FATAL_FAILURE(
            expectOnlyTheEntryChanges(pupil, question, kTimeLimitRow, kTimeLimitColumn, attempts));
        pupil.type("1000");
        pupil.press("Enter");
    }
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press("Space");
    {
        SCOPED_TRACE("answer");
        const PosedTask posed = waitForTask(pupil, 4, 1);
        const Grid task = pupil.lastCapture();
        EXPECT_EQ(task.text(4, 1, 26), " Eddig számolhatsz: 10:00 ") << task.dump();
        ASSERT_NO_FATAL_FAILURE(
            expectOnlyTheEntryChanges(pupil, task, kTaskRow, posed.entryColumn(), attempts));
        answer(pupil, posed.task.result);
    }
    PosedTask next = waitForTask(pupil, 4, 2);
    const Grid second = pupil.lastCapture();
    EXPECT_EQ(second.row(7), " Jó válasz: 1") << second.dump();
    EXPECT_EQ(second.row(8), " Rossz válasz: 0") << second.dump();
    // To the normal end, where a sanitized build also looks for leaks.
    for (int number = 2; number <= 4; ++number) {
        if (number > 2) next = waitForTask(pupil, 4, number);
        answer(pupil, next.task.result);
    }
    waitOrFail(pupil, shows({{21, kContinueQuestion}}), "continue question");
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.ending(), exitedWith(0));
    expectTerminalGivenBack(pupil);
}

const std::string kLongLine = [] {
    std::string text;
    while (text.size() < 300) text += "x1y2z3";
    return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Entries, HostileEntry,
    ::testing::Values(HostileCase{"ThreeHundredCharacters", {{{typed(kLongLine)}, kLongLine}}},
                      // The terminal's Escape key is no character; what follows it is.
                      HostileCase{"EscapeSequences",
                                  {{{typed("\x1b[31m")}, "[31m"},
                                   {{typed("\x1b[2J")}, "[2J"},
                                   {{typed("\x1b]0;title\x07")}, "]0;title"}}},
                      // The screen is looked at after Ctrl-S and before Ctrl-Q: with flow
                      // control on, the x would never show.
                      HostileCase{"ControlKeys",
                                  {{{typed("1"), pressed("C-a"), pressed("C-e"), pressed("C-k"),
                                     pressed("C-u"), pressed("C-w"), pressed("Tab"), pressed("C-l"),
                                     pressed("C-s"), typed("x")},
                                    "1x"},
                                   {{pressed("C-q"), typed("y")}, "y"}}},
                      // One cell each; what a cell cannot hold shows as "?".
                      HostileCase{"NonAsciiLetters",
                                  {{{typed("őűáé"), typed("ŐŰ"), typed("ß")}, "őűáéŐŰß"},
                                   {{typed("жλ"), typed("中文"), typed("😀")}, "жλ???"}}},
                      HostileCase{"HugeAndNonFiniteNumbers",
                                  {{{typed("1e99")}, "1e99"},
                                   {{typed("-1e99")}, "-1e99"},
                                   {{typed("inf")}, "inf"},
                                   {{typed("-inf")}, "-inf"},
                                   {{typed("nan")}, "nan"},
                                   {{typed("1e-99")}, "1e-99"}}}),
    ByName());

}  // namespace
}  // namespace szamolas::e2e
