// The task line on the screen, where its answer is asked, and the answer.
#pragma once

#include "console/console.h"
#include "drill/task_generators.h"

namespace szamolas {

// Writes the task line from the cursor; gives its length in characters.
int writeTaskLine(Console& console, const Task& task);

struct AnswerPlace {
    int row;
    int col;
};

// The answer is asked at the kind's column of row 13. Where the task line
// reaches that column, or leaves too little room after it for the whole
// result, the prompt goes to the start of the row under the task instead,
// so that the task stays readable and the result can be typed in full.
AnswerPlace answerPlace(const Console& console, int lineLength, int answerColumn,
                        float correctResult);

// An entry of 0 counts as no answer while the right result is not 0: it is
// wiped and the answer read again in the same place.
float readAnswer(Console& console, AnswerPlace place, float correctResult);

}  // namespace szamolas
