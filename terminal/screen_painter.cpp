#include "terminal/screen_painter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "screen/palette.h"
#include "screen/text.h"
#include "terminal/screen_placement.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace szamolas {

namespace {

wchar_t withoutAccent(char32_t ch) {
    static constexpr std::pair<char32_t, char> kFolds[] = {
        {U'á', 'a'}, {U'é', 'e'}, {U'í', 'i'}, {U'ó', 'o'}, {U'ö', 'o'}, {U'ő', 'o'},
        {U'ú', 'u'}, {U'ü', 'u'}, {U'ű', 'u'}, {U'Á', 'A'}, {U'É', 'E'}, {U'Í', 'I'},
        {U'Ó', 'O'}, {U'Ö', 'O'}, {U'Ő', 'O'}, {U'Ú', 'U'}, {U'Ü', 'U'}, {U'Ű', 'U'}};
    for (const auto& [accented, plain] : kFolds) {
        if (accented == ch) return static_cast<wchar_t>(plain);
    }
    return ch < 0x80 ? static_cast<wchar_t>(ch) : L'?';
}

// Colours come from the pair alone: bold, which some terminals show
// brighter, would take a colour away from the one chosen for legibility.
attr_t attributesFor(const Cell& cell) {
    attr_t attributes = A_NORMAL;
    if (cell.blink) attributes |= A_BLINK;
    if (!has_colors() && shownBackground(cell.bg) != 0) attributes |= A_REVERSE;
    return attributes;
}

// curses counts a colour's parts from 0 to 1000; rounded up, so that the
// terminal's description, which cuts 0..1000 back to 0..255, gives the same.
short cursesLevel(int channel) {
    return static_cast<short>((channel * 1000 + 254) / 255);
}

// A terminal of 8 or 16 colours that can change them is given the text
// mode's own; curses gives the terminal's back (orig_colors) when it ends.
bool takeTextModeColors() {
    if (!has_colors() || COLORS >= 256 || !can_change_color()) return false;
    const int slots = COLORS >= 16 ? 16 : 8;
    for (int color = 0; color < slots; ++color) {
        const Rgb rgb = slots == 16 ? textModeRgb(color) : textModeEightColors()[color];
        const int slot = slots == 16 ? terminalColor(color, 16) : color;
        if (init_color(static_cast<short>(slot), cursesLevel(rgb.r), cursesLevel(rgb.g),
                       cursesLevel(rgb.b)) == ERR) {
            return false;
        }
    }
    return true;
}

void putCell(int y, int x, wchar_t ch, attr_t attributes, short pair) {
    const wchar_t text[2] = {ch, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cell);
}

void showTooSmall(int cols) {
    static constexpr const char* kLines[] = {"Kicsi az ablak.", "Legalább 40x25 kell."};
    for (int line = 0; line < 2; ++line) {
        const std::u32string text = decodeUtf8(kLines[line]);
        for (int x = 0; x < cols && x < static_cast<int>(text.size()); ++x) {
            putCell(line, x, static_cast<wchar_t>(text[x]), A_NORMAL, 0);
        }
    }
}

// Straight to the terminal, after what curses has written; a full terminal
// or a gone one loses the bytes, as curses' own output would be lost.
void writeToTerminal(const std::string& bytes) {
    std::fflush(stdout);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

std::string cursorTo(int row) {
    return "\033[" + std::to_string(row + 1) + ";1H";
}

}  // namespace

ScreenPainter::ScreenPainter(CellLook look, bool unicode)
    : look_(look), unicode_(unicode), ownColors_(takeTextModeColors()) {}

ScreenPainter::~ScreenPainter() {
    setLineWidths(0, 0);
}

short ScreenPainter::pairFor(int fg, int bg) {
    if (!has_colors()) return 0;
    int& pair = pairs_[fg][bg];
    if (pair == 0) {
        pair = alloc_pair(terminalColor(fg, COLORS, ownColors_),
                          terminalColor(bg, COLORS, ownColors_));
        if (pair < 0) pair = 0;
    }
    return static_cast<short>(pair);
}

void ScreenPainter::paint(const Screen& screen, bool cursorVisible) {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    const ScreenPlacement place = placeScreen(look_, rows, cols);
    // A terminal changing size rewraps or cuts its lines in its own way, the
    // more so double-width ones; curses' copy of the old screen no longer
    // tells what is there, so the new size is drawn from a cleared screen.
    if (rows != rows_ || cols != cols_) clearok(curscr, TRUE);
    rows_ = rows;
    cols_ = cols;
    werase(stdscr);
    if (!place.fits) {
        showTooSmall(cols);
        curs_set(0);
        wmove(stdscr, 0, 0);
        wrefresh(stdscr);
        setLineWidths(0, 0);
        return;
    }
    // One terminal column per cell, never a blank between two: words and
    // numbers stay whole. The wide look comes from the line attribute alone.
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            const Cell& cell = screen.cell(row, col);
            wchar_t ch = unicode_ ? static_cast<wchar_t>(cell.ch) : withoutAccent(cell.ch);
            if (wcwidth(ch) != 1) ch = L'?';  // one character, one cell
            putCell(place.top + row - 1, place.left + col - 1, ch, attributesFor(cell),
                    pairFor(cell.fg, shownBackground(cell.bg)));
        }
    }
    // Always inside the screen, also while hidden: on a double-width line a
    // cursor past the last wide column would be pulled back by the terminal
    // behind curses' back.
    wmove(stdscr, place.top + screen.cursorRow() - 1, place.left + screen.cursorCol() - 1);
    curs_set(cursorVisible ? 1 : 0);
    wrefresh(stdscr);
    setLineWidths(place.top, place.doubleWidth ? Screen::kRows : 0);
}

// Curses knows nothing of line attributes: it may clear the screen, erase to
// the end of a line or redraw everything after a resize, and the terminal then
// makes those lines single-width again. So after every refresh each of the
// screen's rows is made double-width again (a line that already is stays as
// it is), and rows that no longer belong to it are made single-width. Curses
// only ever wrote inside the left half of those rows, so its idea of their
// cells stays true; the cursor and the colours are saved and restored around
// it, so its idea of where the cursor is stays true as well.
void ScreenPainter::setLineWidths(int top, int count) {
    std::string bytes;
    std::vector<int> doubled;
    for (int row = top; row < top + count; ++row) {
        bytes += cursorTo(row) + "\033#6";
        doubled.push_back(row);
    }
    for (int row : doubled_) {
        if (std::find(doubled.begin(), doubled.end(), row) == doubled.end()) {
            bytes += cursorTo(row) + "\033#5";
        }
    }
    doubled_ = std::move(doubled);
    if (!bytes.empty()) writeToTerminal("\0337" + bytes + "\0338");
}

}  // namespace szamolas
