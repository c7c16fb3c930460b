// A session's side of the teacher's table: every moment that the program
// reports, and every run that the class record takes, goes to the listener
// on the session's channel as the pupil's whole row. A report never waits:
// one that the channel cannot take now is kept, and goes before the next,
// since the table takes the screens only in the program's order.
#pragma once

#include <deque>
#include <string>

#include "classroom/progress_message.h"
#include "console/console.h"
#include "console/progress_watcher.h"
#include "record/run_log.h"

namespace szamolas {

class ChannelProgress final : public ProgressWatcher {
public:
    // `console` is the session's, whose time of day is the run's stopwatch.
    ChannelProgress(int channel, std::string name, Console& console);

    void tuneStarted() override;
    void questionsAsked() override;
    void runStarted(std::string_view level, float taskCount) override;
    void taskPosed(float number) override;
    void answerJudged(bool right) override;
    void runEvaluated(std::string_view elapsedText, float shownPercent,
                      std::string_view grade) override;
    void programEnded() override;

    // The class record has taken a run (or given up waiting for it).
    void runRecorded();

    const PupilProgress& row() const { return row_; }

private:
    void moveTo(PupilState state);
    void send();

    int channel_;
    Console& console_;
    PupilProgress row_;
    std::deque<std::string> unsent_;  // oldest first
};

// The class record as the program keeps it, and word to the teacher's
// table once it has taken each run.
class ReportedRunLog final : public RunLog {
public:
    ReportedRunLog(RunLog& log, ChannelProgress& progress) : log_(log), progress_(progress) {}
    void addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                const EvaluationFigures& figures) override;

private:
    RunLog& log_;
    ChannelProgress& progress_;
};

}  // namespace szamolas
