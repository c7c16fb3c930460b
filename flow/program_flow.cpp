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

void startUp(Console& console) {
    console.setTextMode();
    console.seedRandom(console.secondsSinceMidnight());
    console.setColor(Color::Black, Color::White);
    playStartTune(console);
}

void chooseSettings(Console& console, ExerciseSettings& settings) {
    if (askDifficultyQuestion(console)) {
        chooseLevel(console, settings);
        askTaskCount(console, settings);
        settings.taskCount = floorOf(settings.taskCount);
    } else {
        settings.levelLabel = std::to_string(kDefaultLevel);
        applyLevelPreset(settings, kDefaultLevel);
    }
    askTimeLimit(console, settings);
}

void runOnce(Console& console, ProgramRecords& records, RunLog& log) {
    ExerciseSettings& settings = records.settings;
    const float openingTaskCount = floorOf(settings.taskCount / 4);
    if (settings.timeLimit.empty()) settings.timeLimit = kNoTimeLimit;
    runDrill(console, settings, records.counters, openingTaskCount);
    showEvaluation(console, settings, records.counters);
    // The record may take a moment (a file locked by another pupil's
    // program, a slow share): the evaluation is on the screen meanwhile.
    console.present();
    log.addRun(settings, records.counters, evaluationFigures(settings, records.counters));
}

}  // namespace

void runProgram(Console& console, ProgramRecords& records, RunLog& log) {
    startUp(console);
    bool newSettings = true;
    for (;;) {
        if (newSettings) chooseSettings(console, records.settings);
        showStartPrompt(console);
        runOnce(console, records, log);
        if (!askContinue(console)) break;
        newSettings = !askKeepSettings(console);
    }
    showClosingScreen(console);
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
