#include "drill/answer_entry.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace szamolas {

int writeTaskLine(Console& console, const Task& task) {
    int length = 0;
    for (size_t i = 0; i < task.pieces.size(); ++i) {
        const Task::Piece& piece = task.pieces[i];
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

namespace {

// The result as a pupil types it in full: every digit, no exponent.
int typedLength(float result) {
    char digits[64];
    const int length = std::snprintf(digits, sizeof digits, "%.0f", double(result));
    const int shown = textLength(numberText(result)) - (result < 0 ? 0 : 1);
    return std::max(length, shown);
}

}  // namespace

// Only operands of wide custom ranges can make the task line reach the
// designed column, or leave too little room after it for the result.
AnswerPlace answerPlace(const Console& console, int lineLength, int answerColumn,
                        float correctResult) {
    constexpr int kPromptWidth = 2;  // "? "
    const bool lineFits = lineLength < answerColumn;
    const bool resultFits =
        answerColumn + kPromptWidth + typedLength(correctResult) <= Screen::kCols;
    if (lineFits && resultFits) return {13, answerColumn};
    return {console.screen().cursorRow(), 1};
}

float readAnswer(Console& console, AnswerPlace place, float correctResult) {
    console.locate(place.row, place.col);
    return console.inputNumber(
        "", true, [correctResult](float answer) { return answer != 0 || correctResult == 0; });
}

}  // namespace szamolas
