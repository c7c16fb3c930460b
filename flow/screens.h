// The questions and screens of the program flow, implemented in screens.cpp
// in the order a pupil meets them.
#pragma once

#include "console/console.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// "Nehézségi fok beállítás": true for "i" (level menu), false for "n".
bool askDifficultyQuestion(Console& console);

// The level menu: a preset "1" to "8" or custom ranges on "s"; sets the label too.
void chooseLevel(Console& console, ExerciseSettings& settings);

// "Ha kezdhetjük nyomj le egy gombot !": returns after any key.
void showStartPrompt(Console& console);

// Written below the evaluation: true for "i" (go on), false for "n".
bool askContinue(Console& console);

// "Beállítás marad ?": true for "i" (same settings), false for "n".
bool askKeepSettings(Console& console);

// "V é g e" for a second, or less when a key is pressed.
void showClosingScreen(Console& console);

// Waits for a key until it is "i" or "n"; every other key is ignored.
bool waitYesNo(Console& console);

// The blinking "I/N" at row, col of a grey question, and its closing bracket.
void writeYesNoChoice(Console& console, int row, int col);

}  // namespace szamolas
