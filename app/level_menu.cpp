/*
 * Offers levels 1 to 8 or ranges of the player's own, and stores the choice in the settings. Any
 * other key draws the menu again, so chooseLevel returns only after a choice.
 */
#include "app/screens.h"
#include "settings/custom_ranges.h"
#include "settings/level_presets.h"

namespace szamolas {

namespace {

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
        // The size test comes first, so an empty key is never indexed and a longer one starting
        // with a digit is refused. Key "3" becomes both the label and, less '0', preset number 3.
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '8') {
            settings.levelLabel = key;
            applyLevelPreset(settings, key[0] - '0');
            return;
        }
        if (key == "s") {
            enterCustomRanges(console, settings);
            settings.levelLabel = "Saját";
            return;
        }
    }
}

}  // namespace szamolas
