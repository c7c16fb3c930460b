// Puts the 40x25 screen model on the curses screen: one terminal column per
// cell, or every row a double-width line (ESC # 6), as the look asks. Needs
// curses to be set up; owns the line attributes it sets and gives the rows
// back single-width when it goes.
#pragma once

#include <vector>

#include "screen/screen.h"
#include "terminal/cell_look.h"

namespace szamolas {

class ScreenPainter {
public:
    // `look` is Single or Double. `unicode`: the locale shows ő and é.
    ScreenPainter(CellLook look, bool unicode);
    ~ScreenPainter();
    ScreenPainter(const ScreenPainter&) = delete;
    ScreenPainter& operator=(const ScreenPainter&) = delete;

    void paint(const Screen& screen, bool cursorVisible);

private:
    short pairFor(int fg, int bg);
    // Sets every terminal row's width again, after curses wrote what it wanted.
    void setLineWidths(int top, int count);

    CellLook look_;
    bool unicode_;
    // The terminal shows the text mode's own colours, set by the painter.
    bool ownColors_;
    int pairs_[16][8] = {};
    // The terminal size of the last paint.
    int rows_ = 0;
    int cols_ = 0;
    // Terminal rows that were made double-width and not yet given back.
    std::vector<int> doubled_;
};

}  // namespace szamolas
