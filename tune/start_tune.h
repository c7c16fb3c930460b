// The start tune, played once while the title flashes.
#pragma once

#include "console/console.h"

namespace szamolas {

void playStartTune(Console& console);

}  // namespace szamolas
