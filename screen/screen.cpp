/*
 * Keeps a grid of coloured character cells and a cursor with 1-based row and column. Text is
 * decoded to code points and stored one per cell in the colours last set; lines wrap at the right
 * edge and the grid scrolls at the bottom.
 */
#include "screen/screen.h"

#include <algorithm>

#include "screen/text.h"

namespace szamolas {

void Screen::setColor(Ink fg, Color bg) {
    fg_ = colorNumber(fg.color);
    blink_ = fg.blink;
    bg_ = colorNumber(bg);
}

Cell Screen::blank() const {
    return Cell{U' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_), false};
}

void Screen::clear() {
    for (auto& row : cells_) row.fill(blank());
    locate(1, 1);
}

void Screen::locate(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols);
    // A wrap still owed from the last column would otherwise move the next character off the
    // chosen place.
    wrapPending_ = false;
}

void Screen::print(std::string_view utf8) {
    print(decodeUtf8(utf8));
}

void Screen::print(std::u32string_view text) {
    for (char32_t ch : text) put(ch);
}

void Screen::put(char32_t ch) {
    // Control characters have no glyph here; showing them as blanks keeps the
    // grid one character per cell whatever the input.
    if (isControlCharacter(ch)) ch = U' ';
    if (wrapPending_) newLine();
    cells_[row_ - 1][col_ - 1] =
        Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_), blink_};
    if (col_ < kCols) {
        ++col_;
    } else {
        // The move to the next row waits for another character, so filling the bottom right cell
        // does not scroll the screen.
        wrapPending_ = true;
    }
}

void Screen::newLine() {
    wrapPending_ = false;
    col_ = 1;
    if (row_ < kRows) {
        ++row_;
    } else {
        scrollUp();
    }
}

void Screen::scrollUp() {
    // Moving upwards from the first row on, each row is read before it is overwritten.
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(blank());
}

std::string Screen::rowText(int row) const {
    std::u32string text;
    // Unlike locate, this does not clamp: `row` has to be 1 to kRows.
    for (const Cell& cell : cells_[row - 1]) text.push_back(cell.ch);
    return encodeUtf8(text);
}

}  // namespace szamolas
