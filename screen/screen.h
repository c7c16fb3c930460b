// The 40x25 text screen: a grid of cells, the cursor and the printing rules.
// Every backend shows this same model, so the program draws identically on a
// real terminal and in tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/colors.h"

namespace szamolas {

struct Cell {
    char32_t ch = U' ';
    // Colour numbers 0..15; a display shows a background of 8..15 as the text mode did.
    std::uint8_t fg = colorNumber(Color::White);
    std::uint8_t bg = colorNumber(Color::Black);
    bool blink = false;

    Ink ink() const { return Ink{colorOfNumber(fg), blink}; }
    Color background() const { return colorOfNumber(bg); }
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 40;

    // Applies to text written afterwards.
    void setColor(Ink fg, Color bg);
    // Blanks every cell in the current colours; cursor to row 1, column 1.
    void clear();
    // 1-based; values outside the screen are pulled to its edge.
    void locate(int row, int col);
    // Writes at the cursor, wrapping after column 40 and scrolling at the bottom.
    void print(std::string_view utf8);
    void print(std::u32string_view text);
    // Column 1 of the next row, scrolling the screen up from the bottom row.
    void newLine();

    const Cell& cell(int row, int col) const { return cells_[row - 1][col - 1]; }
    int cursorRow() const { return row_; }
    int cursorCol() const { return col_; }
    // True after a character went into column 40 and before the next one wraps.
    bool wrapPending() const { return wrapPending_; }
    // The row's 40 characters as UTF-8, trailing blanks included.
    std::string rowText(int row) const;

private:
    void put(char32_t ch);
    void scrollUp();
    Cell blank() const;

    std::array<std::array<Cell, kCols>, kRows> cells_{};
    int row_ = 1;
    int col_ = 1;
    // A character written in column 40 leaves the cursor there; only the next
    // character wraps, so a full 40-character line followed by a new line
    // takes one row, not two.
    bool wrapPending_ = false;
    int fg_ = colorNumber(Color::White);
    int bg_ = colorNumber(Color::Black);
    bool blink_ = false;
};

}  // namespace szamolas
