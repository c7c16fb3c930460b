/*
 * Clears the screen, asks for a key press and waits; which key it was is ignored.
 */
#include "app/screens.h"

namespace szamolas {

void showStartPrompt(Console& console) {
    console.setColor(Color::Red, Color::White);
    console.clearScreen();
    console.locate(13, 3);
    console.printLine(" Ha kezdhetjük nyomj le egy gombot !");
    console.waitKey();
}

}  // namespace szamolas
