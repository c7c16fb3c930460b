#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "drill/drill.h"

namespace szamolas {

namespace {

// Operand values by position in the task text: A, B, C, D.
using Operands = std::array<float, 4>;
enum Letter { A, B, C, D };

// A piece of a task line: fixed text, or an operand in the console number format.
struct Piece {
    const char* text;
    int operand;
};
constexpr Piece text(const char* t) {
    return {t, -1};
}
constexpr Piece value(Letter letter) {
    return {nullptr, letter};
}

struct Task {
    Operands operands{};
    std::vector<Piece> pieces;
    int answerColumn = 0;
    double result = 0;  // the formula over the operands, in double so that it is exact
};

bool coin(Console& console) {
    return drawIndex(console, 2) == 1;
}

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
    const Operands drawn = v;
    for (int position = 0; position < 3; ++position) v[position] = drawn[order[position]];
}

// Draws every random number of a task of the kind and lays it out.
Task composeTask(Console& console, const ExerciseSettings& settings, TaskKind kind) {
    Task task;
    Operands& v = task.operands;
    v = drawOperands(console, settings, kind);
    switch (kind) {
        case TaskKind::Product:
            if (!coin(console)) std::swap(v[A], v[B]);
            task.pieces = {text("   "), value(A), text("*"), value(B), text("=")};
            task.answerColumn = 15;
            task.result = double(v[A]) * v[B];
            break;
        case TaskKind::Sum:
            if (!coin(console)) std::swap(v[A], v[B]);
            task.pieces = {text("   "), value(A), text("+"), value(B), text("=")};
            task.answerColumn = 17;
            task.result = double(v[A]) + v[B];
            break;
        case TaskKind::ProductWithSum:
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

// Writes the task line from the cursor; gives its length in characters.
int writeTaskLine(Console& console, const Task& task) {
    int length = 0;
    for (size_t i = 0; i < task.pieces.size(); ++i) {
        const Piece& piece = task.pieces[i];
        std::string written =
            piece.operand < 0 ? piece.text : numberText(task.operands[piece.operand]) + " ";
        length += textLength(written);
        if (i + 1 == task.pieces.size()) {
            console.printLine(written);
        } else {
            console.print(written);
        }
    }
    return length;
}

// The result as a pupil types it in full: every digit, no exponent.
int typedLength(float result) {
    char digits[64];
    const int length = std::snprintf(digits, sizeof digits, "%.0f", double(result));
    const int shown = textLength(numberText(result)) - (result < 0 ? 0 : 1);
    return std::max(length, shown);
}

struct AnswerPlace {
    int row;
    int col;
};

// The answer is asked at the kind's column of row 13. Only operands of wide
// custom ranges can make the task line reach that column, or leave too little
// room after it for the result; the prompt then goes to the start of the row
// under the task, so that the whole task stays readable and the result can be
// typed in full.
AnswerPlace answerPlace(const Console& console, int lineLength, int answerColumn,
                        float correctResult) {
    constexpr int kPromptWidth = 2;  // "? "
    const bool lineFits = lineLength < answerColumn;
    const bool resultFits =
        answerColumn + kPromptWidth + typedLength(correctResult) <= Screen::kCols;
    if (lineFits && resultFits) return {13, answerColumn};
    return {console.screen().cursorRow(), 1};
}

// An entry of 0 counts as no answer while the right result is not 0: it is
// wiped and the answer read again in the same place.
float readAnswer(Console& console, AnswerPlace place, float correctResult) {
    console.locate(place.row, place.col);
    return console.inputNumber(
        "", true, [correctResult](float answer) { return answer != 0 || correctResult == 0; });
}

}  // namespace

int drawIndex(Console& console, int n) {
    const float draw = floorOf(console.randomUnit() * static_cast<float>(n));
    return static_cast<int>(std::clamp(draw, 0.0f, static_cast<float>(n - 1)));
}

void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind) {
    const Task task = composeTask(console, settings, kind);
    drawStatusBlock(console, settings, counters);
    const int lineLength = writeTaskLine(console, task);
    const float correctResult = toSingle(task.result);
    const AnswerPlace place = answerPlace(console, lineLength, task.answerColumn, correctResult);
    const float answer = readAnswer(console, place, correctResult);
    if (answer != correctResult) showWrongAnswer(console, counters, correctResult);
}

}  // namespace szamolas
