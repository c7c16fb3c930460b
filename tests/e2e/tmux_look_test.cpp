// In tmux, whose screen has no double-width lines: one column per cell,
// centred, so that words and numbers read back whole; and the command line
// choosing the look.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

using namespace std::chrono_literals;

// The terminal line that shows screen row `row` when the screen starts
// `left` columns in, centred from top to bottom.
std::string terminalLine(const Grid& grid, int height, int row) {
    // Rows count from 1 and terminal lines from 0. In a pane 30 high, screen row 11 is (30 - 25) /
    // 2 + 11 - 1 = 12, the thirteenth line.
    const size_t line = static_cast<size_t>((height - Grid::kRows) / 2 + row - 1);
    // A row beyond the captured lines reads as empty, so a comparison with expected text fails
    // instead of indexing past the end.
    return line < grid.terminalLines.size() ? grid.terminalLines[line] : "";
}

std::string indented(int left, const std::string& text) {
    return std::string(static_cast<size_t>(left), ' ') + text;
}

struct PaneSize {
    std::string name;
    int width;
    int height;
};

void PrintTo(const PaneSize& size, std::ostream* out) {
    *out << size.name;
}

class WholeTextInTmux : public ::testing::TestWithParam<PaneSize> {};

TEST_P(WholeTextInTmux, QuestionTaskAndFeedbackReadWholeAndCentred) {
    const PaneSize size = GetParam();
    SessionOptions options;
    options.width = size.width;
    options.height = size.height;
    TmuxDriver pupil(kProgram, options);
    // The blank columns left of the screen: (80 - 40) / 2 = 20 in the narrow pane and (100 - 40) /
    // 2 = 30 in the wide one.
    const int left = (size.width - Grid::kCols) / 2;

    const Grid question =
        waitOrFail(pupil, shows(kDifficultyQuestion), "difficulty question", kPastTheTune);
    for (const ScreenRow& row : kDifficultyQuestion) {
        EXPECT_EQ(terminalLine(question, size.height, row.row), indented(left, row.text))
            << question.dump();
    }

    const PosedTask posed = startRun(pupil, "8", 4);
    const Grid task = pupil.lastCapture();
    const std::string taskLine = terminalLine(task, size.height, kTaskRow);
    // The prefix ties the terminal line to the task that was posed; the equality after it covers
    // the rest of the row as well, so nothing extra may stand there.
    EXPECT_TRUE(taskLine.starts_with(indented(left, posed.line))) << taskLine;
    EXPECT_EQ(taskLine, indented(left, task.row(kTaskRow))) << task.dump();
    // The sign is dropped so that a negative operand is found by its digits alone, however the
    // task writes its minus.
    for (const double operand : posed.task.operands) {
        EXPECT_NE(taskLine.find(testing::answerText(std::abs(operand))), std::string::npos)
            << operand << " is not whole in '" << taskLine << "'";
    }

    // One more than the result, except that -1 gives 1: the typed answer differs from the result
    // and is never 0. A result of 7 gives 8.
    const double wrong = posed.task.result + (posed.task.result == -1 ? 2 : 1);
    answer(pupil, wrong);
    const std::string expected = " A helyes eredmény=" + signedNumber(posed.task.result);
    const Grid feedback =
        waitOrFail(pupil, shows({{16, "      Rossz válasz !"}, {17, expected}}), "feedback");
    EXPECT_EQ(terminalLine(feedback, size.height, 16), indented(left, "      Rossz válasz !"));
    EXPECT_EQ(terminalLine(feedback, size.height, 17), indented(left, expected));
    // The typed answer has to stay readable on the task's row while the feedback is up.
    EXPECT_NE(terminalLine(feedback, size.height, kTaskRow).find(testing::answerText(wrong)),
              std::string::npos)
        << feedback.dump();
}

// The first size leaves a margin only at the sides; the second also puts 2 lines above the screen,
// so the vertical centring is checked too.
INSTANTIATE_TEST_SUITE_P(Sizes, WholeTextInTmux,
                         ::testing::Values(PaneSize{"Pane80x25", 80, 25},
                                           PaneSize{"Pane100x30", 100, 30}),
                         ByName());

// tmux shows no double-width line, but where the program put the question
// tells which look it chose: wide columns start at 5 of 50, single ones at 30.
struct LookCase {
    std::string name;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    // The look the program is expected to choose, not something handed to it.
    bool doubleWidth;
};

void PrintTo(const LookCase& look, std::ostream* out) {
    *out << look.name;
}

class LookInTmux : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookInTmux, PlacesTheQuestionForItsLook) {
    const LookCase& look = GetParam();
    SessionOptions options;
    options.width = 100;
    options.height = 30;
    options.environment = look.environment;
    options.arguments = look.arguments;
    TmuxDriver pupil(kProgram, options);
    // The wide look centres 40 columns among the 50 that fit on double-width lines, (50 - 40) / 2
    // = 5; the single look gives (100 - 40) / 2 = 30. tmux shows the text at that column either
    // way.
    const int left = look.doubleWidth ? 5 : 30;
    // Both rows must match with their exact indent, so the other look never satisfies this and the
    // wait runs out.
    const auto placed = [&](const Grid& grid) {
        return terminalLine(grid, 30, 11) == indented(left, "        Nehézségi fok beállítás") &&
               terminalLine(grid, 30, 13) == indented(left, "        Kéred (I)/Nem kéred (N)");
    };
    const auto grid = pupil.waitFor(placed, kPastTheTune);
    // Evaluated only on failure; the bar after each line makes trailing blanks visible.
    ASSERT_TRUE(grid) << [&] {
        std::string lines;
        for (const std::string& line : pupil.lastCapture().terminalLines) lines += line + "|\n";
        return lines;
    }();
}

const std::string kXtermVersion = "XTERM_VERSION=XTerm(379)";

// The two detected cases differ only in TERM, so a leftover XTERM_VERSION inside tmux must not
// bring the wide look. The two forced cases set the option against what TERM suggests, one in each
// direction.
INSTANTIATE_TEST_SUITE_P(
    Options, LookInTmux,
    ::testing::Values(
        LookCase{"DetectedSingleInsideTmux",
                 {"TERM=tmux-256color", "LANG=C.UTF-8", kXtermVersion},
                 {},
                 false},
        LookCase{"ForcedDouble", {"TERM=tmux-256color", "LANG=C.UTF-8"}, {"--cells=double"}, true},
        LookCase{"DetectedDoubleForXterm",
                 {"TERM=xterm-256color", "LANG=C.UTF-8", kXtermVersion},
                 {},
                 true},
        LookCase{"ForcedSingle",
                 {"TERM=xterm-256color", "LANG=C.UTF-8", kXtermVersion},
                 {"--cells=single"},
                 false}),
    ByName());

TEST(LookOption, AnUnknownLookIsAUsageError) {
    SessionOptions options;
    options.arguments = {"--cells=wide"};
    TmuxDriver pupil(kProgram, options);
    // Status 2 keeps a usage error apart from a failure while running, for which the wait failure
    // test expects 1.
    EXPECT_EQ(pupil.exitStatus(), 2);
}

}  // namespace
}  // namespace szamolas::e2e
