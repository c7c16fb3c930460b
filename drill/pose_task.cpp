#include "drill/pose_task.h"

#include "drill/answer_entry.h"
#include "drill/status_block.h"
#include "drill/task_generators.h"

namespace szamolas {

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
