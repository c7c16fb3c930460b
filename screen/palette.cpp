#include "screen/palette.h"

#include <limits>

namespace szamolas {

namespace {

constexpr std::array<Rgb, 16> kTextMode = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Text mode counts blue, green, red; ANSI counts red, green, blue.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

Rgb xterm256Rgb(int index) {
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return {level, level, level};
    }
    const int cube = index - 16;
    return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

int distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Only the cube and the grey ramp: indices 0..15 follow the user's theme.
int nearest256(Rgb rgb) {
    int best = 16;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 16; index < 256; ++index) {
        const int d = distance(rgb, xterm256Rgb(index));
        if (d < bestDistance) {
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

Rgb textModeRgb(int color) {
    return kTextMode[color & 15];
}

int terminalColor(int color, int colors) {
    color &= 15;
    if (colors >= 0x1000000) {
        const Rgb rgb = kTextMode[color];
        return (rgb.r << 16) | (rgb.g << 8) | rgb.b;
    }
    if (colors >= 256) return nearest256(kTextMode[color]);
    const int ansi = kAnsiOrder[color & 7];
    if (colors >= 16) return ansi + (color >= 8 ? 8 : 0);
    return ansi;
}

}  // namespace szamolas
