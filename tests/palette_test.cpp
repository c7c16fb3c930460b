// The colours that a terminal of 8 colours is given: every pair of text and
// background that the screens use stays at least as legible as in the text
// mode's own colours, measured on the terminal's palette; and the list of
// those pairs is the one that the screens really use.
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include "flow/program_flow.h"
#include "pupil.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Pupil;

struct PaletteCase {
    const char* name;
    EightColors terminal;
    bool canChange;
};

// Tango, the palette of GNOME Terminal and others: its yellow is the colour
// nearest to brown, and on its white it is hard to read (1.7:1).
constexpr EightColors kTango = {{{0x2E, 0x34, 0x36},
                                 {0xCC, 0x00, 0x00},
                                 {0x4E, 0x9A, 0x06},
                                 {0xC4, 0xA0, 0x00},
                                 {0x34, 0x65, 0xA4},
                                 {0x75, 0x50, 0x7B},
                                 {0x06, 0x98, 0x9A},
                                 {0xD3, 0xD7, 0xCF}}};

TEST(EightColors, EveryDesignedPairIsAtLeastAsLegibleAsInTheTextMode) {
    for (const PaletteCase& c : {PaletteCase{"xterm", kXtermEightColors, false},
                                 PaletteCase{"text mode", textModeEightColors(), true}}) {
        for (const ColorPair& pair : designedPairs()) {
            const double wanted = contrastRatio(textModeRgb(pair.fg), textModeRgb(pair.bg));
            const Rgb fg = c.terminal[terminalColor(pair.fg, 8, c.canChange)];
            const Rgb bg = c.terminal[terminalColor(pair.bg, 8, c.canChange)];
            const double got = contrastRatio(fg, bg);
            EXPECT_GE(got, wanted) << c.name << ": " << pair.fg << " on " << pair.bg;
            std::cout << "[ contrast ] " << c.name << ": " << pair.fg << " on " << pair.bg << " "
                      << got << ":1 (text mode " << wanted << ":1)\n";
        }
    }
}

// Where no two of the palette's colours reach the text mode's contrast of a
// pair (Tango's black on white is 8.7:1, the text mode's 9.0:1), that pair
// gets the most that the palette has; every other pair, what the text mode had.
TEST(EightColors, OnAPaletteOfLessContrastEachPairGetsWhatThePaletteCanGive) {
    const std::array<int, 16> choice = eightColorChoice(kTango);
    double most = 1;
    for (const Rgb& a : kTango) {
        for (const Rgb& b : kTango) most = std::max(most, contrastRatio(a, b));
    }
    for (const ColorPair& pair : designedPairs()) {
        const double wanted = contrastRatio(textModeRgb(pair.fg), textModeRgb(pair.bg));
        const double got = contrastRatio(kTango[choice[pair.fg]], kTango[choice[pair.bg]]);
        EXPECT_GE(got, std::min(wanted, most) - 1e-9) << pair.fg << " on " << pair.bg;
    }
}

// Not the nearest colour where that one would be hard to read.
TEST(EightColors, BrownOnTangoIsRedThoughYellowIsNearer) {
    EXPECT_EQ(eightColorChoice(kTango)[6], 1) << "red";
    EXPECT_LT(contrastRatio(kTango[3], kTango[7]), contrastRatio(textModeRgb(6), textModeRgb(7)));
}

// Brown became xterm's yellow on its light grey, 1.35:1; it is red now.
TEST(EightColors, BrownOnWhiteIsNoLongerYellowOnXtermsLightGrey) {
    const int brown = terminalColor(6, 8);
    EXPECT_NE(brown, 3) << "yellow";
    EXPECT_EQ(brown, 1) << "red";
    EXPECT_NEAR(contrastRatio(kXtermEightColors[3], kXtermEightColors[7]), 1.35, 0.01);
    EXPECT_NEAR(contrastRatio(textModeRgb(6), textModeRgb(7)), 2.26, 0.01);
    // The colours that no pair constrains stay the nearest.
    EXPECT_EQ(terminalColor(14, 8), 3) << "yellow is yellow";
    EXPECT_EQ(terminalColor(1, 8), 4) << "blue is blue";
}

// The text-mode colours of every cell that shows a character, from the
// title to the closing screen through every question, a task, the feedback,
// a time-out and the evaluation.
std::set<std::pair<int, int>> pairsOnTheScreens() {
    TestConsole t;
    t.backend.recordShownScreens(true);
    Pupil pupil(t.backend);
    std::vector<std::string> keys = {"i", "s"};
    for (int range = 0; range < 24; ++range) keys.push_back("3,3\r");
    // 4 tasks, 1 s: the time is out after the first, answered wrong.
    keys.insert(keys.end(), {"4\r", "1\r", "x", "i", "i", "x", "n"});
    pupil.wrongAt({1}).thinkFor(2).thenKeys(keys);
    ProgramRecords records;
    runProgram(t.console, records);
    std::set<std::pair<int, int>> pairs;
    for (const Screen& screen : t.backend.shownScreens()) {
        for (int row = 1; row <= Screen::kRows; ++row) {
            for (int col = 1; col <= Screen::kCols; ++col) {
                const Cell& cell = screen.cell(row, col);
                if (cell.ch != U' ') pairs.emplace(cell.fg, shownBackground(cell.bg));
            }
        }
    }
    return pairs;
}

TEST(EightColors, TheDesignedPairsAreThoseOnTheScreens) {
    std::set<std::pair<int, int>> designed;
    for (const ColorPair& pair : designedPairs()) designed.emplace(pair.fg, pair.bg);
    EXPECT_EQ(pairsOnTheScreens(), designed);
}

}  // namespace
}  // namespace szamolas
