// How the 40x25 screen's cells are drawn on a real terminal.
#pragma once

namespace szamolas {

// Detect: double-width lines where the terminal is known to draw them, else single.
enum class CellLook { Detect, Single, Double };

}  // namespace szamolas
