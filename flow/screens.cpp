// The questions and screens of the program flow, in the order a pupil meets them.
#include "flow/screens.h"

#include "settings/custom_ranges.h"
#include "settings/level_presets.h"

namespace szamolas {

// The yes/no answer that several questions share.
bool waitYesNo(Console& console) {
    for (;;) {
        const std::string key = console.waitKey();
        // Keys are compared as whole strings, so an empty or longer key matches neither letter and
        // the wait goes on.
        if (key == "i") return true;
        if (key == "n") return false;
    }
}

// The bracket goes at col + 3 because "I/N" takes three columns: with col 29 the letters fill 29
// to 31 and the bracket stands at 32. The steady colour is set before it, so that it does not
// blink.
void writeYesNoChoice(Console& console, int row, int col) {
    console.setColor(blinking(Color::DarkGrey), Color::White);
    console.locate(row, col);
    console.printLine("I/N");
    console.setColor(Color::DarkGrey, Color::White);
    console.locate(row, col + 3);
    console.printLine(")");
}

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

namespace {

// Sets no colour of its own; the menu relies on the one chooseLevel sets before its loop.
void drawLevelMenu(Console& console) {
    console.clearScreen();
    console.locate(12, 10);
    console.printLine(" Nehézségi fok: 1 - 8 ");
    console.locate(13, 10);
    console.printLine("  Saját beállítás: S");
}

}  // namespace

void chooseLevel(Console& console, ExerciseSettings& settings) {
    console.setColor(Color::DarkGrey, Color::White);
    for (;;) {
        drawLevelMenu(console);
        const std::string key = console.waitKey();
        // The length is tested first, so key[0] is read from a one-character key. "7" gives '7' -
        // '0' = 7; "0" and "9" fall through and the menu is drawn again.
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '8') {
            settings.levelLabel = key;
            applyLevelPreset(settings, key[0] - '0');
            return;
        }
        if (key == "s") {
            enterCustomRanges(console, settings);
            settings.levelLabel = kCustomLevelLabel;
            return;
        }
    }
}

void showStartPrompt(Console& console) {
    console.setColor(Color::Red, Color::White);
    console.clearScreen();
    console.locate(13, 3);
    console.printLine(" Ha kezdhetjük nyomj le egy gombot !");
    console.waitAnyKey();
}

bool askContinue(Console& console) {
    // Written at the cursor that the evaluation left on row 21, without clearing.
    console.setColor(Color::DarkGrey, Color::White);
    console.printLine("        Akarod folytatni ? (");
    // The question is 28 characters long, so column 29 follows its bracket when it began at column
    // 1.
    writeYesNoChoice(console, 21, 29);
    return waitYesNo(console);
}

bool askKeepSettings(Console& console) {
    console.clearScreen();
    console.setColor(Color::DarkGrey, Color::White);
    console.locate(13, 1);
    console.printLine("        Beállítás marad ? (");
    // Here the question has 27 characters from column 1, hence column 28.
    writeYesNoChoice(console, 13, 28);
    return waitYesNo(console);
}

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
