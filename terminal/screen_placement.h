// Where the 40x25 screen goes on a terminal of a given size, and which look
// it takes there. No curses here, so that the choice can be tested alone.
#pragma once

#include <functional>

#include "terminal/cell_look.h"

namespace szamolas {

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Single or Double. Detect gives Double only on a terminal that is known to
// draw double-width lines and is not hidden behind a multiplexer.
CellLook resolveCellLook(CellLook asked, const EnvironmentLookup& environment);

struct ScreenPlacement {
    bool fits = false;         // false: the terminal is smaller than 40x25
    bool doubleWidth = false;  // rows top..top+24 are double-width lines
    int top = 0;               // terminal row of the screen's row 1, 0-based
    int left = 0;              // terminal column of the screen's column 1, 0-based;
                               // on a double-width line, counted in wide columns
};

// `look` is Single or Double. Double needs 80 columns; a narrower terminal
// shows the single look.
ScreenPlacement placeScreen(CellLook look, int rows, int cols);

}  // namespace szamolas
