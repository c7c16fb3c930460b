// Reading colours back from a terminal that has 256 of them.
#pragma once

#include "screen/colors.h"
#include "screen/palette.h"

namespace szamolas {

// The text-mode colour that terminalColor maps onto this index, or -1.
inline int textModeColorOf256(int index) {
    for (int color = 0; color < kColorCount; ++color) {
        if (terminalColor(color, 256) == index) return color;
    }
    return -1;
}

}  // namespace szamolas
