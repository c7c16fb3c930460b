// What the terminal's keyboard gives, as the keys the console knows. Kept
// apart from the session so that it can be driven with arbitrary input.
#pragma once

#include <cstdint>
#include <optional>

#include "console/ports.h"

namespace szamolas {

// What one read from the terminal gave.
struct TerminalInput {
    enum class Kind { None, Key, Resize };
    Kind kind = Kind::None;  // None: nothing more is waiting
    Key key;
};

// One key as curses decoded it: a function key's code, or a character.
Key decodeKey(bool functionKey, std::uint32_t code);

// Reads and decodes what the current curses screen has waiting; never waits
// when the screen is in no-delay mode.
TerminalInput readTerminalInput();

}  // namespace szamolas
