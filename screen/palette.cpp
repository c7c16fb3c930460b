#include "screen/palette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

// Black, blue, red, brown, white and dark grey, as the screens set them:
// the title, the questions and menus, the status block, the evaluation.
constexpr ColorPair kDesignedPairs[] = {
    {0, 7},  // black on white (and on bright white, shown as white)
    {1, 7},  // blue on white
    {4, 7},  // red on white
    {6, 7},  // brown on white
    {8, 7},  // dark grey on white
    {7, 0},  // white on black
    {7, 4},  // white on red
};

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

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgb rgb) {
    return 0.2126 * linear(rgb.r) + 0.7152 * linear(rgb.g) + 0.0722 * linear(rgb.b);
}

// The search for eightColorChoice: every colour that a designed pair uses
// tries each of the eight, nearest first; an assignment that leaves a pair
// less legible than the text mode's is worse than any that does not.
class EightColorSearch {
public:
    explicit EightColorSearch(const EightColors& terminal) : terminal_(terminal) {
        for (size_t a = 0; a < 8; ++a) {
            for (size_t b = 0; b < 8; ++b)
                contrast_[a][b] = contrastRatio(terminal[a], terminal[b]);
        }
        for (const ColorPair& pair : kDesignedPairs) {
            wanted_.push_back(contrastRatio(kTextMode[pair.fg], kTextMode[pair.bg]));
        }
        for (int color = 0; color < 16; ++color) {
            best_[color] = nearest(color);
            for (const ColorPair& pair : kDesignedPairs) {
                if (pair.fg == color || pair.bg == color) {
                    used_.push_back(color);
                    break;
                }
            }
        }
        choice_ = best_;
        search(0, 0);
    }

    const std::array<int, 16>& best() const { return best_; }

private:
    int nearest(int color) const {
        int best = 0;
        for (int i = 1; i < 8; ++i) {
            if (distance(kTextMode[color], terminal_[i]) <
                distance(kTextMode[color], terminal_[best])) {
                best = i;
            }
        }
        return best;
    }

    // How far the pairs fall short of the text mode's legibility.
    double shortfall() const {
        double total = 0;
        for (size_t i = 0; i < std::size(kDesignedPairs); ++i) {
            const ColorPair& pair = kDesignedPairs[i];
            const double got = contrast_[choice_[pair.fg]][choice_[pair.bg]];
            if (got < wanted_[i]) total += wanted_[i] - got;
        }
        return total;
    }

    void search(size_t next, long distanceSoFar) {
        if (next == used_.size()) {
            const double missing = shortfall();
            if (missing < bestShortfall_ ||
                (missing == bestShortfall_ && distanceSoFar < bestDistance_)) {
                bestShortfall_ = missing;
                bestDistance_ = distanceSoFar;
                for (const int color : used_) best_[color] = choice_[color];
            }
            return;
        }
        const int color = used_[next];
        for (int candidate = 0; candidate < 8; ++candidate) {
            choice_[color] = candidate;
            search(next + 1, distanceSoFar + distance(kTextMode[color], terminal_[candidate]));
        }
    }

    const EightColors& terminal_;
    std::array<std::array<double, 8>, 8> contrast_{};
    std::vector<double> wanted_;  // each designed pair's contrast in the text mode
    std::vector<int> used_;
    std::array<int, 16> choice_{};
    std::array<int, 16> best_{};
    double bestShortfall_ = std::numeric_limits<double>::max();
    long bestDistance_ = std::numeric_limits<long>::max();
};

}  // namespace

Rgb textModeRgb(int color) {
    return kTextMode[color & 15];
}

EightColors textModeEightColors() {
    EightColors eight{};
    for (int color = 0; color < 8; ++color) eight[kAnsiOrder[color]] = kTextMode[color];
    return eight;
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::span<const ColorPair> designedPairs() {
    return kDesignedPairs;
}

std::array<int, 16> eightColorChoice(const EightColors& terminal) {
    return EightColorSearch(terminal).best();
}

int terminalColor(int color, int colors, bool canChangeColors) {
    color &= 15;
    if (colors >= 0x1000000) {
        const Rgb rgb = kTextMode[color];
        return (rgb.r << 16) | (rgb.g << 8) | rgb.b;
    }
    if (colors >= 256) return nearest256(kTextMode[color]);
    const int ansi = kAnsiOrder[color & 7];
    if (colors >= 16) return ansi + (color >= 8 ? 8 : 0);
    // Worked out once for each of the two palettes, and only ever read.
    static const std::array<int, 16> kOnXterm = eightColorChoice(kXtermEightColors);
    static const std::array<int, 16> kOnTextMode = eightColorChoice(textModeEightColors());
    return (canChangeColors ? kOnTextMode : kOnXterm)[color];
}

}  // namespace szamolas
