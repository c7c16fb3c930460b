/*
 * Takes one task from draw to verdict. The status block must come before the task line, because it
 * clears the screen and sets the cursor where that line starts; the line's length then decides
 * where the answer is asked.
 */
#include "drill/pose_task.h"

#include "drill/answer_entry.h"
#include "drill/status_block.h"
#include "drill/task_generators.h"

namespace szamolas {

void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind, ProgressWatcher& progress) {
    const Task task = composeTask(console, settings, kind);
    drawStatusBlock(console, settings, counters);
    const int lineLength = writeTaskLine(console, task);
    // The answer arrives as a float, so the double result is narrowed to the same type before the
    // two are compared for equality.
    const float correctResult = toSingle(task.result);
    const AnswerPlace place = answerPlace(console, lineLength, task.answerColumn, correctResult);
    progress.taskPosed(counters.taskNumber);
    const float answer = readAnswer(console, place, correctResult);
    // Before the feedback's pause, which may last eight seconds.
    progress.answerJudged(answer == correctResult);
    if (answer != correctResult) showWrongAnswer(console, counters, correctResult);
}

void poseTask(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              TaskKind kind) {
    NoProgressWatcher nobody;
    poseTask(console, settings, counters, kind, nobody);
}

}  // namespace szamolas
