#include "app/screens.h"

namespace szamolas {

namespace {

void drawDifficultyQuestion(Console& console) {
    console.setColor(Color::Brown, Color::White);
    console.clearScreen();
    console.locate(11, 9);
    console.printLine("Nehézségi fok beállítás ");
    console.locate(13, 7);
    console.printLine("  Kéred (");
    console.setColor(blinking(Color::Brown), Color::White);
    console.locate(13, 16);
    console.printLine("I");
    console.setColor(Color::Brown, Color::White);
    console.locate(13, 17);
    console.printLine(")/Nem kéred (");
    console.setColor(blinking(Color::Brown), Color::White);
    console.locate(13, 30);
    console.printLine("N");
    console.setColor(Color::Brown, Color::White);
    console.locate(13, 31);
    console.printLine(")");
}

}  // namespace

bool askDifficultyQuestion(Console& console) {
    drawDifficultyQuestion(console);
    return waitYesNo(console);
}

}  // namespace szamolas
