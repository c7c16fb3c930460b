/*
 * Repaints the question and asks again until the number reaches kFewestTasks; a refused answer
 * leaves the settings untouched, and a fraction is stored unrounded.
 */
#include "settings/entries.h"

namespace szamolas {

void askTaskCount(Console& console, ExerciseSettings& settings) {
    for (;;) {
        console.clearScreen();
        console.setColor(Color::Blue, Color::White);
        console.locate(13, 1);
        const float count = console.inputNumber("       Hány feladatból álljon ", true);
        if (count >= kFewestTasks) {
            settings.taskCount = count;
            return;
        }
    }
}

}  // namespace szamolas
