/*
 * Turns a task kind into a finished Task: operands are drawn from the settings' ranges, put in a
 * random order, and then named by position in the pieces. The line and the result therefore both
 * follow the shuffled order. The choices made here use drawIndex, so adding, dropping or moving a
 * draw changes the tasks that a given seed produces.
 */
#include "drill/task_generators.h"

#include <algorithm>
#include <utility>

namespace szamolas {

namespace {

using Operands = Task::Operands;
using Piece = Task::Piece;
// Unscoped so that a letter converts to the int that indexes Operands and fills Piece::operand: A
// is 0, D is 3.
enum Letter { A, B, C, D };

// Only the pointer is kept, so the text must outlive the task; string literals do. The -1 makes
// writeTaskLine print the text instead of an operand.
constexpr Piece text(const char* t) {
    return {t, -1};
}
constexpr Piece value(Letter letter) {
    return {nullptr, letter};
}

bool coin(Console& console) {
    return drawIndex(console, 2) == 1;
}

// Each position is drawn from its own range before any shuffle. Positions the kind does not use
// stay 0.
Operands drawOperands(Console& console, const ExerciseSettings& settings, TaskKind kind) {
    Operands operands{};
    for (int letter = 0; letter < operandCount(kind); ++letter) {
        operands[letter] = drawOperand(console, settings.ranges.range(kind, letter));
    }
    return operands;
}

// The four-way draw of the kinds whose operands come in two pairs, then the
// coin that trades the pairs' places.
void shufflePairs(Console& console, Operands& v) {
    // Partners stay together whatever is drawn, so the value of the task is unchanged: 2*3+4*5 may
    // become 5*4+2*3, and both give 26. Draw 3 leaves the order inside the pairs alone.
    switch (drawIndex(console, 4)) {
        case 0:
            std::swap(v[A], v[B]);
            break;
        case 1:
            std::swap(v[C], v[D]);
            break;
        case 2:
            std::swap(v[C], v[D]);
            std::swap(v[A], v[B]);
            break;
        default:
            break;
    }
    if (coin(console)) {
        std::swap(v[A], v[C]);
        std::swap(v[B], v[D]);
    }
}

// The six-way draw: each of the six orders of the three values.
void shuffleThree(Console& console, Operands& v) {
    static constexpr std::array<std::array<int, 3>, 6> kOrders = {
        {{A, B, C}, {A, C, B}, {B, A, C}, {B, C, A}, {C, A, B}, {C, B, A}}};
    const auto& order = kOrders[drawIndex(console, 6)];
    // The copy is needed because v is overwritten while it is being read. With 2, 5, 7 drawn, the
    // order B, C, A gives 5, 7, 2.
    const Operands drawn = v;
    for (int position = 0; position < 3; ++position) v[position] = drawn[order[position]];
}

}  // namespace

Task composeTask(Console& console, const ExerciseSettings& settings, TaskKind kind) {
    Task task;
    Operands& v = task.operands;
    v = drawOperands(console, settings, kind);
    switch (kind) {
        case TaskKind::Product:
            if (!coin(console)) std::swap(v[A], v[B]);
            task.pieces = {text("   "), value(A), text("*"), value(B), text("=")};
            task.answerColumn = 15;
            // Casting the first operand makes the whole formula run in double. 4097*4097 is
            // 16785409, which a float cannot hold.
            task.result = double(v[A]) * v[B];
            break;
        case TaskKind::Sum:
            if (!coin(console)) std::swap(v[A], v[B]);
            task.pieces = {text("   "), value(A), text("+"), value(B), text("=")};
            task.answerColumn = 17;
            task.result = double(v[A]) + v[B];
            break;
        case TaskKind::ProductWithSum:
            // Only the two terms of the sum trade places; A remains the factor, with the range
            // drawn for it. The second coin then decides whether the bracket stands before or
            // after it: with A=3, B=4, C=5 both layouts give 27.
            if (!coin(console)) std::swap(v[B], v[C]);
            if (coin(console)) {
                task.pieces = {text("   ("), value(B),  text("+"), value(C),
                               text(")"),    text("*"), value(A),  text("=")};
            } else {
                task.pieces = {text("   "), value(A),  text("*"), text("("),
                               value(B),    text("+"), value(C),  text(") =")};
            }
            task.answerColumn = 22;
            task.result = (double(v[B]) + v[C]) * v[A];
            break;
        case TaskKind::TwoProducts:
            shufflePairs(console, v);
            task.pieces = {text("   "), value(A),  text("*"), value(B), text("+"),
                           value(C),    text("*"), value(D),  text("=")};
            task.answerColumn = 25;
            task.result = double(v[A]) * v[B] + double(v[C]) * v[D];
            break;
        case TaskKind::ProductPlusTerm:
            // C is left out of the swap because it is the added term, not a factor. With 4, 6 and
            // 5 the line shows 4*6+5 or 5+4*6, and the result is 29 in both.
            if (!coin(console)) std::swap(v[A], v[B]);
            if (coin(console)) {
                task.pieces = {text("   "), value(A), text("*"), value(B),
                               text("+"),   value(C), text("=")};
            } else {
                task.pieces = {text("   "), value(C), text("+"), value(A),
                               text("*"),   value(B), text("=")};
            }
            task.answerColumn = 21;
            task.result = double(v[A]) * v[B] + v[C];
            break;
        case TaskKind::ThreeTermSum:
            shuffleThree(console, v);
            task.pieces = {text("   "), value(A), text("+"), value(B),
                           text("+"),   value(C), text("=")};
            task.answerColumn = 23;
            task.result = double(v[A]) + v[B] + v[C];
            break;
        case TaskKind::ThreeFactorProduct:
            shuffleThree(console, v);
            task.pieces = {text("   "), value(A), text("*"), value(B),
                           text("*"),   value(C), text("=")};
            task.answerColumn = 18;
            task.result = double(v[A]) * v[B] * v[C];
            break;
        case TaskKind::ProductOfSums:
            shufflePairs(console, v);
            task.pieces = {text("   ("), value(A),  text("+"), value(B),  text(")*("),
                           value(C),     text("+"), value(D),  text(")=")};
            task.answerColumn = 30;
            task.result = (double(v[A]) + v[B]) * (double(v[C]) + v[D]);
            break;
    }
    return task;
}

int drawIndex(Console& console, int n) {
    // A draw of 0.5 over 11 entries gives 5.5, cut to 5. The clamp covers a product that comes out
    // as n itself, which would index one past the end of a table. n must be at least 1, or the
    // clamp's bounds would cross.
    const float draw = floorOf(console.randomUnit() * static_cast<float>(n));
    return static_cast<int>(std::clamp(draw, 0.0f, static_cast<float>(n - 1)));
}

}  // namespace szamolas
