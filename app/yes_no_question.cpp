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
    console.setColor(24, 7);
    console.locate(row, col);
    console.printLine("I/N");
    console.setColor(8, 7);
    console.locate(row, col + 3);
    console.printLine(")");
}

}  // namespace szamolas
