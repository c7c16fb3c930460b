// The look a pupil sees in a real xterm, checked by the pixels of
// screenshots: the 40x25 box where it belongs and in its colours, letters
// twice as wide on double-width lines, words and numbers whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pupil_steps.h"
#include "screen/palette.h"
#include "xterm_driver.h"

#ifndef SZAMOLAS_SCREENSHOT_DIR
#error "SZAMOLAS_SCREENSHOT_DIR must name where a failing test keeps its screenshots"
#endif

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kColumns = 100;
constexpr int kRows = 30;

// How xterm shows a colour of its 256: the cube and the grey ramp.
Pixel xterm256(int index) {
    static constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return {level, level, level};
    }
    const int cube = index - 16;
    return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// A text-mode colour as the program asks a 256-colour xterm for it.
Pixel shownColor(Color color) {
    return xterm256(terminalColor(colorNumber(color), 256));
}

int difference(Pixel a, Pixel b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // pixels, right and bottom excluded
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "x " << box.left << ".." << box.right << ", y " << box.top << ".." << box.bottom;
}

// What the picture is made of: xterm's single-width cell and the 40x25 box.
struct Layout {
    int cellWidth = 0;  // pixels of one single-width column
    int cellHeight = 0;
    Box box;  // every pixel of the text-mode white background
    // Pixels of one of the 40 screen columns in this look.
    int letterWidth() const { return (box.right - box.left) / 40; }
};

// The xterm window of columns x rows cells fills the display's corner; the
// root around it is black.
std::optional<Layout> layoutOf(const Picture& picture, int columns = kColumns, int rows = kRows) {
    int width = 0, height = 0;
    while (width < picture.width && !(picture.at(width, 0) == Pixel{})) ++width;
    while (height < picture.height && !(picture.at(0, height) == Pixel{})) ++height;
    if (width == 0 || width % columns != 0 || height % rows != 0) return std::nullopt;
    Layout layout{width / columns, height / rows, {width, height, 0, 0}};
    const Pixel white = shownColor(kWhite);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!(picture.at(x, y) == white)) continue;
            layout.box.left = std::min(layout.box.left, x);
            layout.box.top = std::min(layout.box.top, y);
            layout.box.right = std::max(layout.box.right, x + 1);
            layout.box.bottom = std::max(layout.box.bottom, y + 1);
        }
    }
    if (layout.box.right <= layout.box.left) return std::nullopt;
    return layout;
}

// Where the 40x25 box belongs: 40 wide columns (2 cells each) or 40 single
// ones, centred in the window (100x30: from cell 10 or from cell 30).
Box expectedBox(bool doubleWidth, int cellWidth, int cellHeight, int columns = kColumns,
                int rows = kRows) {
    const int firstColumn = doubleWidth ? 2 * ((columns / 2 - 40) / 2) : (columns - 40) / 2;
    const int width = doubleWidth ? 80 : 40;
    const int firstRow = (rows - 25) / 2;
    return {firstColumn * cellWidth, firstRow * cellHeight, (firstColumn + width) * cellWidth,
            (firstRow + 25) * cellHeight};
}

bool boxInPlace(const Picture& picture, bool doubleWidth, int columns = kColumns,
                int rows = kRows) {
    const auto layout = layoutOf(picture, columns, rows);
    return layout && layout->box == expectedBox(doubleWidth, layout->cellWidth, layout->cellHeight,
                                                columns, rows);
}

// A run of pixel columns with ink on one screen row, from the box's left edge.
struct Ink {
    int start = 0;
    int end = 0;  // excluded
    int width() const { return end - start; }
};

bool inkAt(const Picture& picture, const Layout& layout, int row, int x) {
    const Pixel background = shownColor(kWhite);
    const int top = layout.box.top + (row - 1) * layout.cellHeight;
    for (int y = top; y < top + layout.cellHeight; ++y) {
        if (difference(picture.at(layout.box.left + x, y), background) > 48) return true;
    }
    return false;
}

// The runs of ink on screen row `row`, split where a gap is as wide as a
// letter: the words and numbers of the row.
std::vector<Ink> wordsOf(const Picture& picture, const Layout& layout, int row) {
    std::vector<Ink> words;
    const int letter = layout.letterWidth();
    for (int x = 0; x < layout.box.right - layout.box.left; ++x) {
        if (!inkAt(picture, layout, row, x)) continue;
        if (!words.empty() && x - words.back().end < letter) {
            words.back().end = x + 1;
        } else {
            words.push_back({x, x + 1});
        }
    }
    return words;
}

std::set<int> rowsWithInk(const Picture& picture, int columns = kColumns, int height = kRows) {
    std::set<int> rows;
    const auto layout = layoutOf(picture, columns, height);
    if (!layout) return rows;
    for (int row = 1; row <= 25; ++row) {
        for (int x = 0; x < layout->box.right - layout->box.left; ++x) {
            if (inkAt(picture, *layout, row, x)) {
                rows.insert(row);
                break;
            }
        }
    }
    return rows;
}

XtermDriver::Predicate showsRows(bool doubleWidth, std::set<int> rows, int columns = kColumns,
                                 int height = kRows) {
    return [=](const Picture& picture) {
        return boxInPlace(picture, doubleWidth, columns, height) &&
               rowsWithInk(picture, columns, height) == rows;
    };
}

std::string describe(const std::vector<Ink>& words) {
    std::string text;
    for (const Ink& word : words) {
        text += "[" + std::to_string(word.start) + "," + std::to_string(word.end) + ") ";
    }
    return text;
}

// A word of `letters` letters starting in column `column`: it begins in that
// column's cell and ends in the cell of its last letter.
::testing::AssertionResult wordAt(const std::vector<Ink>& words, size_t index, int column,
                                  int letters, int letter) {
    if (index >= words.size()) {
        return ::testing::AssertionFailure() << "no word " << index << ": " << describe(words);
    }
    const Ink& word = words[index];
    const int firstCell = (column - 1) * letter;
    const int lastCell = (column - 1 + letters - 1) * letter;
    if (word.start < firstCell || word.start >= firstCell + letter || word.end <= lastCell ||
        word.end > lastCell + letter) {
        return ::testing::AssertionFailure()
               << "word " << index << " is not " << letters << " letters from column " << column
               << " (letters " << letter << " px): " << describe(words);
    }
    return ::testing::AssertionSuccess();
}

int pixelsNear(const Picture& picture, const Layout& layout, int row, Pixel color) {
    int count = 0;
    const int top = layout.box.top + (row - 1) * layout.cellHeight;
    for (int y = top; y < top + layout.cellHeight; ++y) {
        for (int x = layout.box.left; x < layout.box.right; ++x) {
            if (difference(picture.at(x, y), color) <= 24) ++count;
        }
    }
    return count;
}

// Keeps what a test looked at; a failing test leaves it for a person.
class XtermTest : public ::testing::Test {
protected:
    void keep(const std::string& name, const Picture& picture) { kept_.push_back({name, picture}); }

    Picture waitOrFail(XtermDriver& xterm, const XtermDriver::Predicate& ready,
                       const std::string& what, std::chrono::milliseconds timeout = 30s) {
        auto picture = xterm.waitFor(ready, timeout);
        if (!picture) {
            keep("never-" + what, xterm.lastScreenshot());
            throw std::runtime_error("no " + what + " on the xterm's screen");
        }
        keep(what, *picture);
        return *picture;
    }

    void TearDown() override {
        if (!HasFailure()) return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const fs::path dir = fs::path(SZAMOLAS_SCREENSHOT_DIR) / name;
        fs::create_directories(dir);
        for (const auto& [what, picture] : kept_) {
            std::ofstream(dir / (what + ".ppm"), std::ios::binary) << picture.ppm;
        }
        std::cout << "[ screens ] kept in " << dir.string() << "\n";
    }

private:
    std::vector<std::pair<std::string, Picture>> kept_;
};

// ---------------------------------------------------------------------------

struct LookCase {
    std::string name;
    std::vector<std::string> arguments;
    bool hideXtermVersion;
    bool doubleWidth;
};

void PrintTo(const LookCase& look, std::ostream* out) {
    *out << look.name;
}

// The difficulty question: the box, the brown letters, the words whole and
// in their places.
void expectQuestion(const Picture& picture, bool doubleWidth, int columns = kColumns,
                    int rows = kRows) {
    const auto layout = layoutOf(picture, columns, rows);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->box,
              expectedBox(doubleWidth, layout->cellWidth, layout->cellHeight, columns, rows));
    EXPECT_EQ(layout->letterWidth(), (doubleWidth ? 2 : 1) * layout->cellWidth);
    EXPECT_GT(pixelsNear(picture, *layout, 11, shownColor(kBrown)), 40)
        << "no brown letters in the question";
    EXPECT_EQ(pixelsNear(picture, *layout, 11, shownColor(kBlack)), 0);
    const std::vector<Ink> words = wordsOf(picture, *layout, 11);
    const int letter = layout->letterWidth();
    EXPECT_EQ(words.size(), 3u) << describe(words);
    // "Nehézségi fok beállítás" from column 9.
    EXPECT_TRUE(wordAt(words, 0, 9, 9, letter));
    EXPECT_TRUE(wordAt(words, 1, 19, 3, letter));
    EXPECT_TRUE(wordAt(words, 2, 23, 9, letter));
}

class XtermScreens : public XtermTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(XtermScreens, QuestionTaskAndFeedback) {
    const LookCase& look = GetParam();
    XtermDriver xterm(kProgram, {kColumns, kRows, look.arguments, look.hideXtermVersion});
    const bool wide = look.doubleWidth;

    const Picture question =
        waitOrFail(xterm, showsRows(wide, {11, 13}), "difficulty-question", kPastTheTune);
    expectQuestion(question, wide);

    xterm.type("i");
    waitOrFail(xterm, showsRows(wide, {12, 13}), "level-menu");
    xterm.type("8");
    waitOrFail(xterm, showsRows(wide, {13}), "task-count-question");
    xterm.type("4");
    xterm.press("Return");
    waitOrFail(xterm, showsRows(wide, {10, 12, 13, 15}), "time-limit-question");
    xterm.press("Return");
    waitOrFail(xterm, showsRows(wide, {13}), "start-prompt");
    xterm.type("x");
    const auto isTask = [wide](const Picture& picture) {
        const std::set<int> rows = rowsWithInk(picture);
        return boxInPlace(picture, wide) && rows.contains(2) && rows.contains(13) &&
               !rows.contains(16);
    };
    const Picture task = waitOrFail(xterm, isTask, "task");
    {
        const auto layout = layoutOf(task);
        ASSERT_TRUE(layout);
        // The black bar of " Nehézségi fok: 8 ", row 2 from column 11, 18 cells.
        const int letter = layout->letterWidth();
        int barLeft = layout->box.right, barRight = 0;
        const int y = layout->box.top + layout->cellHeight + layout->cellHeight / 2;
        for (int x = layout->box.left; x < layout->box.right; ++x) {
            if (task.at(x, y) == shownColor(kBlack)) {
                barLeft = std::min(barLeft, x - layout->box.left);
                barRight = std::max(barRight, x - layout->box.left + 1);
            }
        }
        EXPECT_EQ(barLeft, 10 * letter);
        EXPECT_EQ(barRight, 28 * letter);
    }

    // A wrong answer of five digits: the entry shows them as one number.
    const std::string typed = "98765";
    xterm.type(typed);
    const auto typedIn = [&](const Picture& picture) {
        const auto layout = layoutOf(picture);
        if (!layout || !boxInPlace(picture, wide)) return false;
        const auto words = wordsOf(picture, *layout, 13);
        return !words.empty() && words.back().width() > 4 * layout->letterWidth();
    };
    const Picture typing = waitOrFail(xterm, typedIn, "answer-typed");
    xterm.press("Return");
    const auto isFeedback = [wide](const Picture& picture) {
        const std::set<int> rows = rowsWithInk(picture);
        return boxInPlace(picture, wide) && rows.contains(16) && rows.contains(17);
    };
    const Picture feedback = waitOrFail(xterm, isFeedback, "wrong-answer-feedback");
    const auto layout = layoutOf(feedback);
    ASSERT_TRUE(layout);
    const int letter = layout->letterWidth();

    const std::vector<Ink> taskWords = wordsOf(feedback, *layout, 13);
    ASSERT_FALSE(taskWords.empty());
    const Ink& answer = taskWords.back();
    const int answerColumn = answer.start / letter + 1;
    EXPECT_TRUE(wordAt(taskWords, taskWords.size() - 1, answerColumn, 5, letter))
        << "the typed 98765 is not one number";
    // The cursor shows after the digits while they are typed, and not in the
    // pause after Enter.
    const auto inkInCell = [&](const Picture& picture, int column) {
        int count = 0;
        for (int x = (column - 1) * letter; x < column * letter; ++x) {
            count += inkAt(picture, *layout, kTaskRow, x) ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(inkInCell(typing, answerColumn + 5), 0) << "no cursor while typing";
    EXPECT_EQ(inkInCell(feedback, answerColumn + 5), 0) << "a cursor in the pause";

    // " A helyes eredmény= 88": four words, the result one of them; a
    // negative result follows the "=" at once: " A helyes eredmény=-62".
    const std::vector<Ink> result = wordsOf(feedback, *layout, 17);
    ASSERT_GE(result.size(), 3u) << describe(result);
    EXPECT_TRUE(wordAt(result, 0, 2, 1, letter));
    EXPECT_TRUE(wordAt(result, 1, 4, 6, letter));
    if (result.size() == 4) {
        EXPECT_TRUE(wordAt(result, 2, 11, 9, letter));
        EXPECT_GE(result[3].start, 20 * letter) << describe(result);
        EXPECT_LT(result[3].start, 21 * letter) << describe(result);
    } else {
        EXPECT_EQ(result.size(), 3u) << describe(result);
        // "eredmény=", the minus sign and at least one digit, whole.
        EXPECT_GT(result[2].width(), 10 * letter) << describe(result);
    }
    // "      Rossz válasz !"
    const std::vector<Ink> wrong = wordsOf(feedback, *layout, 16);
    EXPECT_EQ(wrong.size(), 3u) << describe(wrong);
    EXPECT_TRUE(wordAt(wrong, 0, 7, 5, letter));
    EXPECT_TRUE(wordAt(wrong, 1, 13, 6, letter));
}

INSTANTIATE_TEST_SUITE_P(Looks, XtermScreens,
                         ::testing::Values(LookCase{"DetectedDouble", {}, false, true},
                                           LookCase{
                                               "ForcedSingle", {"--cells=single"}, false, false}),
                         [](const auto& param) { return param.param.name; });

// Without the variable that xterm sets, detection does not know the
// terminal; the option still gets the wide look.
class XtermLookChoice : public XtermTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(XtermLookChoice, DrawsTheQuestionInItsLook) {
    const LookCase& look = GetParam();
    XtermDriver xterm(kProgram, {kColumns, kRows, look.arguments, look.hideXtermVersion});
    const Picture question = waitOrFail(xterm, showsRows(look.doubleWidth, {11, 13}),
                                        "difficulty-question", kPastTheTune);
    expectQuestion(question, look.doubleWidth);
}

INSTANTIATE_TEST_SUITE_P(Looks, XtermLookChoice,
                         ::testing::Values(LookCase{"UnknownTerminalSingle", {}, true, false},
                                           LookCase{
                                               "ForcedDouble", {"--cells=double"}, true, true}),
                         [](const auto& param) { return param.param.name; });

// Each new size is drawn afresh, in the look that fits it: double-width
// lines from 80 columns on, one column per cell below; no row keeps a width
// or a letter from the size before.
class XtermResize : public XtermTest {};

TEST_F(XtermResize, RedrawsInTheLookThatFits) {
    XtermDriver xterm(kProgram, {kColumns, kRows, {}, false});
    const Picture first =
        waitOrFail(xterm, showsRows(true, {11, 13}), "difficulty-question", kPastTheTune);
    expectQuestion(first, true);
    struct Size {
        int columns, rows;
        bool doubleWidth;
    };
    // 110x30 keeps the same rows: only setting them again after the
    // cleared screen keeps them double-width.
    for (const Size size : {Size{110, kRows, true}, Size{60, 30, false}, Size{120, 32, true},
                            Size{60, 25, false}, Size{kColumns, kRows, true}}) {
        xterm.resize(size.columns, size.rows);
        const std::string what =
            "question-" + std::to_string(size.columns) + "x" + std::to_string(size.rows);
        const Picture question =
            waitOrFail(xterm, showsRows(size.doubleWidth, {11, 13}, size.columns, size.rows), what);
        SCOPED_TRACE(what);
        expectQuestion(question, size.doubleWidth, size.columns, size.rows);
    }
}

// Where the terminal keeps what the program leaves (no alternate screen),
// the rows are single-width again once it has ended: what the shell writes
// there next has letters of the normal width.
class XtermGivenBack : public XtermTest {};

TEST_F(XtermGivenBack, LeavesNoDoubleWidthLineBehind) {
    XtermOptions options{kColumns, kRows, {}, false};
    options.noAlternateScreen = true;
    // Terminal row 14 was screen row 12, a double-width line.
    options.afterwards = "printf '\\033[14;1HVege van'";
    XtermDriver xterm(kProgram, options);
    waitOrFail(xterm, showsRows(true, {11, 13}), "difficulty-question", kPastTheTune);
    const auto pid = xterm.programPid(5s);
    ASSERT_TRUE(pid);
    ASSERT_EQ(kill(*pid, SIGTERM), 0);
    // The dark letters of "Vege van" from the left edge: 8 single cells.
    int cellWidth = 0;
    int inkEnd = 0;
    const auto written = [&](const Picture& picture) {
        const auto layout = layoutOf(picture);
        if (!layout) return false;
        cellWidth = layout->cellWidth;
        inkEnd = 0;
        for (int y = 13 * layout->cellHeight; y < 14 * layout->cellHeight; ++y) {
            for (int x = 0; x < 30 * layout->cellWidth; ++x) {
                const Pixel p = picture.at(x, y);
                if (p.r + p.g + p.b < 200) inkEnd = std::max(inkEnd, x + 1);
            }
        }
        return inkEnd > 0;
    };
    waitOrFail(xterm, written, "after-the-end");
    EXPECT_GT(inkEnd, 7 * cellWidth);
    EXPECT_LE(inkEnd, 8 * cellWidth) << "the row is still double-width";
}

// The same question in both looks at once: the wide letters are the single
// ones stretched to twice the width, not moved apart.
class XtermGlyphs : public XtermTest {};

TEST_F(XtermGlyphs, DoubleWidthLettersAreTwiceTheSingleOnes) {
    XtermDriver wide(kProgram, {kColumns, kRows, {}, false});
    XtermDriver single(kProgram, {kColumns, kRows, {"--cells=single"}, false});
    const Picture wideQuestion =
        waitOrFail(wide, showsRows(true, {11, 13}), "double-question", kPastTheTune);
    const Picture singleQuestion =
        waitOrFail(single, showsRows(false, {11, 13}), "single-question", kPastTheTune);
    const auto wideLayout = layoutOf(wideQuestion);
    const auto singleLayout = layoutOf(singleQuestion);
    ASSERT_TRUE(wideLayout && singleLayout);
    const std::vector<Ink> wideWords = wordsOf(wideQuestion, *wideLayout, 11);
    const std::vector<Ink> singleWords = wordsOf(singleQuestion, *singleLayout, 11);
    ASSERT_EQ(wideWords.size(), 3u) << describe(wideWords);
    ASSERT_EQ(singleWords.size(), 3u) << describe(singleWords);
    for (size_t i = 0; i < 3; ++i) {
        const double ratio = double(wideWords[i].width()) / singleWords[i].width();
        std::cout << "[ pixels ] word " << i << ": " << singleWords[i].width() << " px single, "
                  << wideWords[i].width() << " px double\n";
        EXPECT_GT(ratio, 1.9) << "word " << i;
        EXPECT_LT(ratio, 2.1) << "word " << i;
    }
    // Not twice as tall: the line is double-width only.
    EXPECT_EQ(wideLayout->cellHeight, singleLayout->cellHeight);
    std::cout << "[ pixels ] cell " << singleLayout->cellWidth << "x" << singleLayout->cellHeight
              << ", box double " << wideLayout->box << ", box single " << singleLayout->box << "\n";
}

}  // namespace
}  // namespace szamolas::e2e
