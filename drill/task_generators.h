// The task generators: every random number of a task of a kind, and the
// task line they make.
#pragma once

#include <array>
#include <vector>

#include "console/console.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// One posed task: its operands, its line, the designed column of its answer.
struct Task {
    // Operand values by position in the task text: A, B, C, D.
    using Operands = std::array<float, 4>;
    // A piece of the line: fixed text, or operand `operand` in the console number format.
    struct Piece {
        const char* text;
        int operand;  // -1 for fixed text
    };

    Operands operands{};
    std::vector<Piece> pieces;
    int answerColumn = 0;
    double result = 0;  // the formula over the operands, in double so that it is exact
};

// floorOf(randomUnit() * n) as an index: one random number, 0 to n - 1.
int drawIndex(Console& console, int n);

// Draws every random number of a task of the kind and lays it out.
Task composeTask(Console& console, const ExerciseSettings& settings, TaskKind kind);

}  // namespace szamolas
