// The 16 colours of the classic text mode, and their nearest forms in the
// colours that a terminal offers.
#pragma once

#include <array>
#include <cstdint>

namespace szamolas {

struct Rgb {
    int r, g, b;
};

// Text-mode colour 0..15 (0 black, 1 blue, ... 6 brown, 7 white, 8 dark grey, ... 15 bright white).
Rgb textModeRgb(int color);

// The terminal colour number that shows a text-mode colour best when the
// terminal has `colors` colours: direct RGB, the 256-colour cube and greys,
// the 16 ANSI colours, or the 8 ANSI colours (bright forms folded onto dark).
int terminalColor(int color, int colors);

// A background above 7 is shown as the text mode showed it: as its dark form.
inline int shownBackground(int bg) {
    return bg & 7;
}

}  // namespace szamolas
