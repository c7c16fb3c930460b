// The terminal named by TERM, looked up before curses writes anything to it.
#pragma once

#include <string>

namespace szamolas {

// Throws std::runtime_error, with a one-line message, when the terminal is
// unknown or cannot place the cursor (a blank screen that takes keys blind).
// Otherwise gives the bytes that leave the full screen, give the terminal
// its own colours back and show the cursor again, for when curses can no
// longer be asked.
std::string checkTerminal();

}  // namespace szamolas
