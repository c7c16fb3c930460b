/*
 * Works out the result of a run from three counts and paints it. The screen and the program flow
 * take their figures from the same calculation, so what is reported agrees with what the pupil
 * sees. The grade is decided by the uncut percentage, not by the one shown.
 */
#include "evaluation/evaluation_screen.h"

#include <array>

#include "drill/elapsed_clock.h"

namespace szamolas {

namespace {

// Both ends belong to the band, and neighbours share a threshold, so no score between 0 and 100
// falls into a gap.
struct GradeBand {
    float from;
    float to;
    const char* grade;
};

// Tested in this order, each overwriting the one before, so a value on a
// threshold gets the higher grade.
constexpr std::array<GradeBand, 5> kGradeBands = {{
    {0, 50, "1"},
    {50, 60, "2"},
    {60, 75, "3"},
    {75, 90, "4"},
    {90, 100, "5"},
}};

}  // namespace

// A score of 60 matches "2" first and then "3", and "3" is returned. A score outside 0 to 100
// matches no band and gives an empty text.
std::string gradeFor(float scorePercent) {
    std::string grade;
    for (const GradeBand& band : kGradeBands) {
        if (scorePercent >= band.from && scorePercent <= band.to) grade = band.grade;
    }
    return grade;
}

EvaluationFigures evaluationFigures(const ExerciseSettings& settings,
                                    const DrillCounters& counters) {
    return evaluationFigures(settings.taskCount, counters.lastTaskNumber, counters.wrongCount);
}

// A run of 20 tasks stopped after the 8th with 2 errors has 6 correct, which makes 30 percent, not
// 75.
EvaluationFigures evaluationFigures(float taskCount, float lastTaskNumber, float wrongCount) {
    EvaluationFigures figures;
    figures.correctCount = lastTaskNumber - wrongCount;
    // Tasks that a time-out left unposed count as not correct: both percentages
    // divide by the task count. The shown one is cut, not rounded.
    figures.shownPercent = floorOf(figures.correctCount * 1000 / taskCount) / 10;
    // 2 right of 3 scores 66.67 here and shows as 66.6.
    figures.scorePercent = figures.correctCount * 100 / taskCount;
    figures.grade = gradeFor(figures.scorePercent);
    return figures;
}

void showEvaluation(Console& console, const ExerciseSettings& settings,
                    const DrillCounters& counters) {
    const EvaluationFigures figures = evaluationFigures(settings, counters);

    console.clearScreen();
    console.setColor(Color::Black, Color::White);
    console.locate(2, 14);
    console.printLine("  Értékelés ");
    console.printLine("");

    console.locate(4, 7);
    console.setColor(Color::White, Color::Black);
    console.printLine(" Nehézségi fok: ");
    console.locate(4, 24);
    console.print(" ");
    console.print(settings.levelLabel);
    console.printLine(" ");
    console.setColor(Color::Black, Color::White);
    console.printLine("");

    console.print("      Eddig dolgoztál: ");
    // Uses the time saved when the drill ended, since the clock itself has kept running.
    console.printLine(minutesAndSeconds(counters.elapsedText));
    console.printLine("");
    console.print("      Feladatok száma: ");
    console.printNumberLine(settings.taskCount);
    console.printLine("");
    console.print("      Utolsó f. száma: ");
    console.printNumberLine(counters.lastTaskNumber);
    console.printLine("");
    console.print("      Helyes válasz:   ");
    console.printNumberLine(figures.correctCount);
    console.printLine("");
    console.print("      Teljesített %:   ");
    console.printNumberLine(figures.shownPercent);

    console.locate(18, 13);
    console.setColor(Color::White, Color::Red);
    console.printLine("Érdemjegy:");
    console.locate(18, 25);
    console.printLine(figures.grade);
    // The cursor stands on row 19 after the grade, and two empty lines take it to row 21. The
    // colours are set first so that they hold for what is printed next.
    console.setColor(Color::Red, Color::White);
    console.printLine("");
    console.printLine("");
}

}  // namespace szamolas
