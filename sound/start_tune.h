// The start tune, played once while the title flashes.
#pragma once

#include "console/console.h"

namespace szamolas {

void playStartTune(Console& console);

// The title on row 12 in the given colours.
void showTitle(Console& console, int fg, int bg);

}  // namespace szamolas
