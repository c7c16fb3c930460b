/*
 * Asks on a cleared screen whether the settings stay, and returns true for yes.
 */
#include "app/screens.h"

namespace szamolas {

bool askKeepSettings(Console& console) {
    console.clearScreen();
    console.setColor(Color::DarkGrey, Color::White);
    console.locate(13, 1);
    console.printLine("        Beállítás marad ? (");
    // The 27 characters written from column 1 end just before column 28.
    writeYesNoChoice(console, 13, 28);
    return waitYesNo(console);
}

}  // namespace szamolas
