/*
 * Paints the block above a task and the feedback after a wrong answer. Most rows are reached by
 * printing line after line, so adding or dropping a printed line moves what follows.
 */
#include "drill/status_block.h"

#include "drill/elapsed_clock.h"

namespace szamolas {

void drawStatusBlock(Console& console, const ExerciseSettings& settings,
                     const DrillCounters& counters) {
    console.clearScreen();
    console.locate(2, 11);
    console.setColor(Color::White, Color::Black);
    console.print(" Nehézségi fok: ");
    console.printLine(settings.levelLabel + " ");
    console.setColor(Color::Black, Color::White);
    console.printLine("");

    if (settings.timeLimit != kNoTimeLimit) {
        console.print(" Eddig számolhatsz: ");
        console.printLine(minutesAndSeconds(settings.timeLimit));
    } else {
        console.printLine(" Eddig számolhatsz: V ");
    }
    // Back up to row 4, where the limit was just written, so that both times share a row.
    console.locate(4, 27);
    console.print("Eltelt: ");
    console.printLine(minutesAndSeconds(elapsedTextOf(console.readClock())));

    // The total comes first: task 5 of 20 reads "20/5."
    const std::string question =
        numberText(settings.taskCount) + "/" + numberText(counters.taskNumber) + ".";
    console.printLine("");
    console.print(" Kérdésszám:");
    console.printLine(question);
    console.print(" Jó válasz:");
    // The task about to be posed has no answer yet, hence the 1 taken off: at task 5 with one
    // error, 3 are right.
    console.printNumberLine(counters.taskNumber - counters.wrongCount - 1);
    console.print(" Rossz válasz:");
    console.printNumberLine(counters.wrongCount);
    // Four empty lines take the cursor from row 9 to row 13, the row answerPlace counts on for the
    // task line.
    for (int row = 9; row <= 12; ++row) console.printLine("");
}

// Neither the feedback nor its pause is charged to the pupil's time.
void showWrongAnswer(Console& console, DrillCounters& counters, float correctResult) {
    withClockStopped(console, [&] {
        counters.wrongCount += 1;
        console.printLine("");
        console.printLine("");
        console.printLine("      Rossz válasz !");
        console.print(" A helyes eredmény=");
        console.printNumber(correctResult);
        console.sleepSeconds(Seconds{8});
        console.printLine(" ");
    });
}

}  // namespace szamolas
