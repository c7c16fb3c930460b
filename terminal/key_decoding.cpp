/*
 * Turns one curses read into an input event, carrying along whether it was a function key, because
 * the numbers overlap: 263 is KEY_BACKSPACE with the flag and the letter ć without it.
 */
#include "terminal/key_decoding.h"

#include "screen/text.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace szamolas {

Key decodeKey(bool functionKey, std::uint32_t code) {
    if (functionKey) {
        if (code == KEY_ENTER) return Key::enter();
        if (code == KEY_BACKSPACE) return Key::backspace();
        return Key::other();
    }
    // Enter and Backspace are control characters themselves, so they must be matched before the
    // check below turns those into other().
    if (code == '\r' || code == '\n') return Key::enter();
    if (code == 8 || code == 127) return Key::backspace();
    // Control characters, C1 controls, surrogates and what lies beyond
    // Unicode are keys that type nothing.
    const bool noCharacter = (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF;
    if (noCharacter || isControlCharacter(static_cast<char32_t>(code))) return Key::other();
    return Key::character(encodeUtf8(static_cast<char32_t>(code)));
}

TerminalInput readTerminalInput() {
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) return {};
    const bool functionKey = kind == KEY_CODE_YES;
    if (functionKey && ch == KEY_RESIZE) return {TerminalInput::Kind::Resize, {}};
    return {TerminalInput::Kind::Key, decodeKey(functionKey, static_cast<std::uint32_t>(ch))};
}

}  // namespace szamolas
