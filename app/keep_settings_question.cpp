#include "app/screens.h"

namespace szamolas {

bool askKeepSettings(Console& console) {
    console.clearScreen();
    console.setColor(8, 7);
    console.locate(13, 1);
    console.printLine("        Beállítás marad ? (");
    console.setColor(24, 7);
    console.locate(13, 28);
    console.printLine("I/N");
    console.setColor(8, 7);
    console.locate(13, 31);
    console.printLine(")");
    return waitYesNo(console);
}

}  // namespace szamolas
