// The 16 colours of the classic text mode, by name, and the ink that text
// is written in: a colour that may blink.
#pragma once

#include <cstdint>

namespace szamolas {

// In the text mode's order; the values are the mode's colour numbers.
enum class Color : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    White,
    DarkGrey,
    BrightBlue,
    BrightGreen,
    BrightCyan,
    BrightRed,
    BrightMagenta,
    Yellow,
    BrightWhite,
};

inline constexpr int kColorCount = 16;

constexpr int colorNumber(Color color) {
    return static_cast<int>(color) & (kColorCount - 1);
}

constexpr Color colorOfNumber(int number) {
    return static_cast<Color>(number & (kColorCount - 1));
}

// A foreground: a colour, steady or blinking. A plain colour is a steady ink.
struct Ink {
    constexpr Ink(Color c) : color(c) {}  // NOLINT: implicit, a colour is a steady ink
    constexpr Ink(Color c, bool blinks) : color(c), blink(blinks) {}

    Color color;
    bool blink = false;

    bool operator==(const Ink&) const = default;
};

constexpr Ink blinking(Color color) {
    return Ink{color, true};
}

}  // namespace szamolas
