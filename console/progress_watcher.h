// Where the program tells how far the pupil has got, for a teacher who
// watches the class: the program flow and the drill report each moment that
// changes what a teacher would see, and know nothing of who listens. The
// terminal edition has no one watching (NoProgressWatcher). A report never
// waits and never draws.
#pragma once

#include <string_view>

namespace szamolas {

class ProgressWatcher {
public:
    virtual ~ProgressWatcher() = default;
    // The title and its tune, the program's first screen.
    virtual void tuneStarted() = 0;
    // The questions before a run: the difficulty, the settings, the start
    // prompt, or whether to keep the settings.
    virtual void questionsAsked() = 0;
    // A run of `taskCount` tasks at the level shown as `level` begins; the
    // program's clock is set to midnight right after.
    virtual void runStarted(std::string_view level, float taskCount) = 0;
    // Task `number` is on the screen, waiting for its answer.
    virtual void taskPosed(float number) = 0;
    // The answer to the task posed last was right or wrong, before any
    // feedback is shown.
    virtual void answerJudged(bool right) = 0;
    // The evaluation is on the screen: the time worked as HHMMSS, the
    // percentage as it shows it, and the grade.
    virtual void runEvaluated(std::string_view elapsedText, float shownPercent,
                              std::string_view grade) = 0;
    // The closing screen: the pupil has ended the program.
    virtual void programEnded() = 0;
};

class NoProgressWatcher final : public ProgressWatcher {
public:
    void tuneStarted() override {}
    void questionsAsked() override {}
    void runStarted(std::string_view, float) override {}
    void taskPosed(float) override {}
    void answerJudged(bool) override {}
    void runEvaluated(std::string_view, float, std::string_view) override {}
    void programEnded() override {}
};

}  // namespace szamolas
