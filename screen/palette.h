// The 16 colours of the classic text mode, and the colour numbers that show
// them on a terminal: its RGB, its 256 colours, its 16, or, where it has only
// 8, the one of its eight that keeps every pair of text and background that
// the screens use at least as legible as the text mode showed it.
#pragma once

#include <array>
#include <span>

namespace szamolas {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Text-mode colour 0..15 (0 black, 1 blue, ... 6 brown, 7 white, 8 dark grey, ... 15 bright white).
Rgb textModeRgb(int color);

// A background above 7 is shown as the text mode showed it: as its dark form.
inline int shownBackground(int bg) {
    return bg & 7;
}

// A terminal's eight colours in its own order: black, red, green, yellow,
// blue, magenta, cyan, white.
using EightColors = std::array<Rgb, 8>;

// xterm's eight, which mlterm has as well: the colours of a terminal with 8
// colours whose palette the program cannot change.
inline constexpr EightColors kXtermEightColors = {{{0x00, 0x00, 0x00},
                                                   {0xCD, 0x00, 0x00},
                                                   {0x00, 0xCD, 0x00},
                                                   {0xCD, 0xCD, 0x00},
                                                   {0x00, 0x00, 0xEE},
                                                   {0xCD, 0x00, 0xCD},
                                                   {0x00, 0xCD, 0xCD},
                                                   {0xE5, 0xE5, 0xE5}}};

// The text mode's eight dark colours in the terminal's order: what a
// terminal that can change its colours is given.
EightColors textModeEightColors();

// WCAG 2's contrast ratio of two sRGB colours, from 1 to 21.
double contrastRatio(Rgb a, Rgb b);

// A pair of text-mode colours that the screens write text in: the ink and
// the background as it is shown (0..7).
struct ColorPair {
    int fg;
    int bg;
};

// Every pair that the screens use.
std::span<const ColorPair> designedPairs();

// For each text-mode colour, the one of `terminal`'s eight (0..7) that
// keeps every designed pair at least as legible as the text mode's own
// colours do, and of those the nearest to the text mode's colour.
std::array<int, 16> eightColorChoice(const EightColors& terminal);

// The terminal colour number that shows a text-mode colour when the
// terminal has `colors` colours: direct RGB, the 256-colour cube and greys,
// the 16 ANSI colours, or one of 8 as eightColorChoice picks it, of the text
// mode's own eight where `canChangeColors` (the caller has set them with
// textModeEightColors) or else of xterm's.
int terminalColor(int color, int colors, bool canChangeColors = false);

}  // namespace szamolas
