// Feeds arbitrary key presses to the line editor in its three forms. The
// editor must never crash, every number it returns must be finite, and each
// entry must end on the row below the one it started on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "test_backend.h"

using szamolas::Key;
using szamolas::ScriptExhausted;
using szamolas::TestConsole;

namespace {

// The first byte picks the form and the start column; the rest are keys,
// with a few byte values standing for the keys that are no character.
void script(TestConsole& t, const std::uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x01) {
            t.backend.key(Key::other());
        } else if (byte == 0x02) {
            t.backend.key(Key::backspace());
        } else if (byte == '\n' || byte == '\r') {
            t.backend.key(Key::enter());
        } else {
            // Bytes run together as UTF-8 text up to the next special one.
            size_t end = i;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r' &&
                   text[end] != 0x01 && text[end] != 0x02) {
                ++end;
            }
            t.backend.keys(text.substr(i, end - i));
            i = end - 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TestConsole t;
    const int form = data[0] % 3;
    const int row = 1 + (data[0] / 3) % 25;
    const int col = 1 + (data[0] / 75) % 40;
    script(t, data + 1, size - 1);
    t.console.locate(row, col);
    try {
        for (;;) {
            const int startRow = t.console.screen().cursorRow();
            if (form == 0) {
                t.console.inputLine("", true);
            } else if (form == 1) {
                if (!std::isfinite(t.console.inputNumber("", true))) std::abort();
            } else {
                const auto [low, high] = t.console.inputTwoNumbers(" ", false);
                if (!std::isfinite(low) || !std::isfinite(high)) std::abort();
            }
            if (t.console.screen().cursorRow() != std::min(startRow + 1, 25)) std::abort();
            if (t.console.screen().cursorCol() != 1) std::abort();
        }
    } catch (const ScriptExhausted&) {
    }
    return 0;
}
