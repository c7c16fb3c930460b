/*
 * Clears the screen to black on white, writes the closing words and holds them for one second.
 */
#include "app/screens.h"

namespace szamolas {

void showClosingScreen(Console& console) {
    console.setColor(Color::Black, Color::White);
    console.clearScreen();
    console.locate(12, 17);
    console.printLine("V é g e");
    console.locate(22, 9);
    console.printLine("Készítette: Vardoka");
    console.sleepSeconds(Seconds{1});
}

}  // namespace szamolas
