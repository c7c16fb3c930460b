/*
 * Waits for i or n, passing over other keys, and draws the blinking I/N with its closing
 * parenthesis; the question itself writes the opening one.
 */
#include "app/screens.h"

namespace szamolas {

bool waitYesNo(Console& console) {
    for (;;) {
        const std::string key = console.waitKey();
        if (key == "i") return true;
        if (key == "n") return false;
    }
}

void writeYesNoChoice(Console& console, int row, int col) {
    console.setColor(blinking(Color::DarkGrey), Color::White);
    console.locate(row, col);
    console.printLine("I/N");
    console.setColor(Color::DarkGrey, Color::White);
    // I/N fills three cells, so the parenthesis belongs at col + 3.
    console.locate(row, col + 3);
    console.printLine(")");
}

}  // namespace szamolas
