/*
 * Runs one timed drill: the console's clock is set to midnight, an opening stretch of products and
 * sums is posed, then a stretch of mixed kinds. Since the clock starts at zero, a later reading is
 * the time worked so far, and it is compared with the limit between tasks, not while the pupil is
 * typing. The outcome is left in the counters, which the evaluation reads afterwards.
 */
#include "drill/drill_loop.h"

#include <array>

#include "drill/elapsed_clock.h"
#include "drill/pose_task.h"
#include "drill/task_generators.h"

namespace szamolas {

namespace {

// Opening tasks: two products for every sum.
constexpr std::array<TaskKind, 3> kOpeningKinds = {TaskKind::Product, TaskKind::Product,
                                                   TaskKind::Sum};

// Later tasks: products and sums stay the most frequent.
constexpr std::array<TaskKind, 11> kMixedKinds = {
    TaskKind::Product,      TaskKind::Product,
    TaskKind::Product,      TaskKind::Sum,
    TaskKind::Sum,          TaskKind::ProductWithSum,
    TaskKind::TwoProducts,  TaskKind::ProductPlusTerm,
    TaskKind::ThreeTermSum, TaskKind::ThreeFactorProduct,
    TaskKind::ProductOfSums};

// A kind's weight is the number of times it stands in the table: Product fills 3 of the 11 mixed
// entries, so it comes up in about 3 draws of 11.
template <size_t N>
TaskKind drawKind(Console& console, const std::array<TaskKind, N>& kinds) {
    return kinds[static_cast<size_t>(drawIndex(console, static_cast<int>(N)))];
}

std::string elapsedNow(Console& console) {
    return elapsedTextOf(console.readClock());
}

bool timeIsOver(Console& console, const ExerciseSettings& settings, DrillCounters& counters) {
    counters.elapsedText = elapsedNow(console);
    // Both texts are HHMMSS with leading zeros, so comparing them as text compares the times.
    // Reaching the limit exactly does not end the run: with "001000" the drill goes on at "001000"
    // and stops at "001001".
    return counters.elapsedText > settings.timeLimit;
}

void showTimeOut(Console& console) {
    console.clearScreen();
    console.setColor(Color::Blue, Color::White);
    console.locate(13, 11);
    console.printLine("Eddig dolgozhattál !");
    withClockStopped(console, [&console] { console.sleepSeconds(Seconds{2}); });
}

}  // namespace

void runDrill(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              float openingTaskCount, ProgressWatcher& progress) {
    console.setColor(Color::Black, Color::BrightWhite);
    counters.wrongCount = 0;
    console.printLine(console.readClock());
    console.setClock("00:00:00");

    for (counters.taskNumber = 1; counters.taskNumber <= openingTaskCount;
         counters.taskNumber += 1) {
        poseTask(console, settings, counters, drawKind(console, kOpeningKinds), progress);
        if (timeIsOver(console, settings, counters)) {
            counters.lastTaskNumber = counters.taskNumber;
            showTimeOut(console);
            return;
        }
    }
    // With 10 tasks and an opening of 2, tasks 1 and 2 come from the first loop and 3 to 10 from
    // this one.
    for (counters.taskNumber = openingTaskCount + 1; counters.taskNumber <= settings.taskCount;
         counters.taskNumber += 1) {
        poseTask(console, settings, counters, drawKind(console, kMixedKinds), progress);
        // The last task always counts, however long it took.
        if (counters.taskNumber == settings.taskCount) {
            counters.elapsedText = elapsedNow(console);
        } else if (timeIsOver(console, settings, counters)) {
            counters.lastTaskNumber = counters.taskNumber;
            showTimeOut(console);
            return;
        }
    }
    // The loop leaves taskNumber one past the end, 11 after 10 tasks, so the last number is taken
    // from the settings.
    counters.lastTaskNumber = settings.taskCount;
}

void runDrill(Console& console, const ExerciseSettings& settings, DrillCounters& counters,
              float openingTaskCount) {
    NoProgressWatcher nobody;
    runDrill(console, settings, counters, openingTaskCount, nobody);
}

}  // namespace szamolas
