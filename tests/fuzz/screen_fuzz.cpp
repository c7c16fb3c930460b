// Drives the screen model with arbitrary text, colours and cursor moves. Every
// cell must stay a printable character with colours in range, and the cursor
// on the screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    szamolas::Screen screen;
    size_t i = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        switch (next() % 6) {
            case 0:
                // Any byte, also past the sixteen colours: the screen keeps 0..15.
                screen.setColor(
                    szamolas::Ink{static_cast<szamolas::Color>(next()), next() % 2 == 1},
                    static_cast<szamolas::Color>(next()));
                break;
            case 1:
                screen.clear();
                break;
            case 2:
                screen.locate(next() - 100, next() - 100);
                break;
            case 3:
                screen.newLine();
                break;
            default: {
                const size_t length = static_cast<size_t>(next());
                const size_t take = std::min(length, size - i);
                screen.print(std::string(reinterpret_cast<const char*>(data + i), take));
                i += take;
            }
        }
        if (screen.cursorRow() < 1 || screen.cursorRow() > 25 || screen.cursorCol() < 1 ||
            screen.cursorCol() > 40) {
            std::abort();
        }
    }
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 40; ++col) {
            const auto& cell = screen.cell(row, col);
            if (cell.ch < 0x20 || cell.fg > 15 || cell.bg > 15) std::abort();
        }
    }
    return 0;
}
