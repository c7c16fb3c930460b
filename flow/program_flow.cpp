/*
 * Drives the program from the start tune to the closing screen, looping through settings, start
 * prompt, drill and evaluation until the pupil declines to continue. The records live outside the
 * loop, so kept settings carry over into the next run. The shorter overloads of runProgram supply
 * a silent watcher, an idle log or fresh records and pass the call on.
 */
#include "flow/program_flow.h"

#include "drill/drill_loop.h"
#include "evaluation/evaluation_screen.h"
#include "flow/screens.h"
#include "settings/entries.h"
#include "settings/level_presets.h"
#include "tune/start_tune.h"

namespace szamolas {

namespace {

constexpr int kDefaultLevel = 2;

void startUp(Console& console, ProgressWatcher& progress) {
    console.setTextMode();
    // Seeded once, before the first task is drawn, so later runs carry on the sequence instead of
    // restarting it.
    console.seedRandom(console.secondsSinceMidnight());
    console.setColor(Color::Black, Color::White);
    progress.tuneStarted();
    playStartTune(console);
}

void chooseSettings(Console& console, ExerciseSettings& settings) {
    if (askDifficultyQuestion(console)) {
        chooseLevel(console, settings);
        askTaskCount(console, settings);
        // The drill counts in steps of one and spots the last task by equality; a count of 10.5
        // would never be matched.
        settings.taskCount = floorOf(settings.taskCount);
    } else {
        settings.levelLabel = std::to_string(kDefaultLevel);
        applyLevelPreset(settings, kDefaultLevel);
    }
    askTimeLimit(console, settings);
}

void runOnce(Console& console, ProgramRecords& records, RunLog& log, ProgressWatcher& progress) {
    ExerciseSettings& settings = records.settings;
    // A quarter of the tasks, cut to a whole number: 10 give 2, and fewer than 4 give no opening
    // tasks.
    const float openingTaskCount = floorOf(settings.taskCount / 4);
    // An empty text orders before any clock reading, so without this the drill would end after its
    // first task.
    if (settings.timeLimit.empty()) settings.timeLimit = kNoTimeLimit;
    progress.runStarted(settings.levelLabel, settings.taskCount);
    runDrill(console, settings, records.counters, openingTaskCount, progress);
    showEvaluation(console, settings, records.counters);
    // The record may take a moment (a file locked by another pupil's
    // program, a slow share): the evaluation is on the screen meanwhile.
    console.present();
    const EvaluationFigures figures = evaluationFigures(settings, records.counters);
    progress.runEvaluated(records.counters.elapsedText, figures.shownPercent, figures.grade);
    log.addRun(settings, records.counters, figures);
}

}  // namespace

void runProgram(Console& console, ProgramRecords& records, RunLog& log, ProgressWatcher& progress) {
    startUp(console, progress);
    progress.questionsAsked();
    // Starts true so that the first round asks for settings; later rounds skip this when the pupil
    // keeps the old ones.
    bool newSettings = true;
    for (;;) {
        if (newSettings) chooseSettings(console, records.settings);
        showStartPrompt(console);
        runOnce(console, records, log, progress);
        if (!askContinue(console)) break;
        progress.questionsAsked();
        newSettings = !askKeepSettings(console);
    }
    progress.programEnded();
    showClosingScreen(console);
}

void runProgram(Console& console, ProgramRecords& records, RunLog& log) {
    NoProgressWatcher nobody;
    runProgram(console, records, log, nobody);
}

void runProgram(Console& console, ProgramRecords& records) {
    NoRunLog noLog;
    runProgram(console, records, noLog);
}

void runProgram(Console& console) {
    ProgramRecords records;
    runProgram(console, records);
}

}  // namespace szamolas
