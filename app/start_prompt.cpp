#include "app/screens.h"

namespace szamolas {

void showStartPrompt(Console& console) {
    console.setColor(4, 7);
    console.clearScreen();
    console.locate(13, 3);
    console.printLine(" Ha kezdhetjük nyomj le egy gombot !");
    console.waitAnyKey();
}

}  // namespace szamolas
