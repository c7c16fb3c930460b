// Feeds arbitrary bytes, as a terminal's keyboard would send them, through
// curses and the key decoding of the terminal backend. Every key must come
// out as Enter, Backspace, a key that types nothing, or exactly one
// printable character in valid UTF-8; nothing may crash or hang.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "screen/text.h"
#include "terminal/key_decoding.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

// One curses screen for the whole run, reading from a pipe that each input
// is written into.
struct KeyboardPipe {
    int writeEnd = -1;

    KeyboardPipe() {
        std::setlocale(LC_ALL, "C.UTF-8");
        int ends[2];
        if (pipe(ends) != 0) std::abort();
        writeEnd = ends[1];
        fcntl(writeEnd, F_SETFL, O_NONBLOCK);
        std::FILE* input = fdopen(ends[0], "r");
        std::FILE* output = std::fopen("/dev/null", "w");
        if (input == nullptr || output == nullptr) std::abort();
        SCREEN* screen = newterm("xterm-256color", output, input);
        if (screen == nullptr) std::abort();
        set_term(screen);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        meta(stdscr, TRUE);
        // A sequence cut off at the end of the input is not waited for.
        set_escdelay(0);
    }
};

void checkKey(const szamolas::Key& key) {
    using Kind = szamolas::Key::Kind;
    if (key.kind != Kind::Character) {
        if (!key.text.empty()) std::abort();
        return;
    }
    const std::u32string decoded = szamolas::decodeUtf8(key.text);
    if (decoded.size() != 1) std::abort();
    if (szamolas::encodeUtf8(decoded) != key.text) std::abort();
    const char32_t ch = decoded[0];
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static KeyboardPipe keyboard;
    // Bytes of a sequence cut off at the end of one input may be read with
    // the next, so keys are counted against all the bytes so far: each byte
    // gives at most one key, and more would mean keys made up from nothing.
    static size_t bytesWritten = 0;
    static size_t keysRead = 0;
    // Well inside what a pipe holds, so that the write never blocks.
    const size_t length = size < 4096 ? size : 4096;
    if (length > 0 && write(keyboard.writeEnd, data, length) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    bytesWritten += length;
    for (;;) {
        const szamolas::TerminalInput input = szamolas::readTerminalInput();
        if (input.kind == szamolas::TerminalInput::Kind::None) break;
        if (++keysRead > bytesWritten) std::abort();
        if (input.kind == szamolas::TerminalInput::Kind::Key) checkKey(input.key);
    }
    return 0;
}
