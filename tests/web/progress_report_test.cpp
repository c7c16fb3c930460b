// What the program flow and the drill report for the teacher's table, and
// when: each moment as the pupil meets it, the wrong answer before its
// feedback's pause; and the session's reports, sent on a real socketpair
// as the listener reads them, taken by the class table one after another.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "classroom/class_table.h"
#include "classroom/progress_reporter.h"
#include "flow/program_flow.h"
#include "pupil.h"
#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Pupil;
using testing::trimmedRow;

// Each report as one word, with the screen's telling row at that moment.
class NotingWatcher final : public ProgressWatcher {
public:
    explicit NotingWatcher(const Console& console) : console_(console) {}
    void tuneStarted() override { note("tune"); }
    void questionsAsked() override { note("questions"); }
    void runStarted(std::string_view level, float taskCount) override {
        note("run " + std::string(level) + " " + std::to_string(static_cast<int>(taskCount)));
    }
    void taskPosed(float number) override {
        note("task " + std::to_string(static_cast<int>(number)));
    }
    void answerJudged(bool right) override { note(right ? "right" : "wrong"); }
    void runEvaluated(std::string_view elapsedText, float shownPercent,
                      std::string_view grade) override {
        note("evaluation " + std::string(elapsedText) + " " + recordNumberOf(shownPercent) + " " +
             std::string(grade));
    }
    void programEnded() override { note("end"); }

    std::vector<std::string> reports;
    // Runs parallel to reports: screens[i] is what stood on the console when reports[i] was made.
    std::vector<Screen> screens;

private:
    static std::string recordNumberOf(float x) { return std::to_string(static_cast<int>(x)); }
    void note(std::string what) {
        reports.push_back(std::move(what));
        // Stores a copy, since the console goes on drawing and a reference would show a later
        // screen.
        screens.push_back(console_.screen());
    }
    const Console& console_;
};

TEST(ProgressReports, EachMomentAsThePupilMeetsIt) {
    TestConsole t;
    Pupil pupil(t.backend);
    // Question 2 is answered wrong once, in the first run; the second run expects it right.
    pupil.wrongAt({2}).thenKeys({"i", "1", "4\r", "\r", "x",  // level 1, 4 tasks
                                 "i", "i", "x",               // the same again
                                 "n"});
    ProgramRecords records;
    NoRunLog log;
    NotingWatcher watcher(t.console);
    runProgram(t.console, records, log, watcher);

    const std::vector<std::string> run = {"task 1", "right", "task 2", "wrong",
                                          "task 3", "right", "task 4", "right"};
    std::vector<std::string> expected = {"tune", "questions", "run 1 4"};
    expected.insert(expected.end(), run.begin(), run.end());
    // 3 of 4 right is 75 percent and grade 4. The work time is 000000 because this pupil isn't
    // told to take any time to think. The questions are reported again before the second run,
    // though its level and count are the same.
    expected.insert(expected.end(), {"evaluation 000000 75 4", "questions", "run 1 4"});
    // The second run is the first with its one wrong answer put right, hence 100 percent and grade
    // 5.
    for (const std::string& report : run) {
        expected.push_back(report == "wrong" ? "right" : report);
    }
    expected.insert(expected.end(), {"evaluation 000000 100 5", "end"});
    EXPECT_EQ(watcher.reports, expected);

    // Finds the first report with that text, so "task 2" and "wrong" give screens of the first
    // run. The text must be one of the reports, as the index comes straight from the position
    // found.
    const auto at = [&](const std::string& report) {
        const auto found = std::find(watcher.reports.begin(), watcher.reports.end(), report);
        return watcher.screens[static_cast<size_t>(found - watcher.reports.begin())];
    };
    EXPECT_EQ(trimmedRow(at("task 2"), 6), " Kérdésszám: 4/ 2.")
        << "a task is reported once it is on the screen";
    EXPECT_EQ(trimmedRow(at("wrong"), 6), " Kérdésszám: 4/ 2.");
    for (int row = 1; row <= Screen::kRows; ++row) {
        EXPECT_EQ(at("wrong").rowText(row).find("Rossz válasz !"), std::string::npos)
            << "the wrong answer is reported before its feedback";
    }
    EXPECT_EQ(trimmedRow(at("evaluation 000000 75 4"), 2), "               Értékelés");
    // The question whether to go on is still up, because the report is made before the closing
    // screen replaces it.
    EXPECT_EQ(trimmedRow(at("end"), 21), "        Akarod folytatni ? (I/N)")
        << "the end is reported as the closing screen comes";
}

// Every screen's text, and the colours and cursor of each cell, as one text.
std::string screenPrint(const Screen& screen) {
    std::string print =
        std::to_string(screen.cursorRow()) + "," + std::to_string(screen.cursorCol()) + "\n";
    for (int row = 1; row <= Screen::kRows; ++row) {
        print += screen.rowText(row) + "|";
        for (int col = 1; col <= Screen::kCols; ++col) {
            const Cell& cell = screen.cell(row, col);
            // The slash and the space keep neighbouring numbers apart: without them colours 1 on
            // 12 and 11 on 2 would read the same.
            print +=
                std::to_string(cell.fg) + "/" + std::to_string(cell.bg) + (cell.blink ? "b " : " ");
        }
        print += "\n";
    }
    return print;
}

TEST(ProgressReports, TheTerminalEditionIsTheSameWithoutAWatcher) {
    std::vector<std::vector<std::string>> shown;
    // The unwatched run comes first, so shown[0] is the one without a watcher. Each pass has its
    // own console, pupil and records, so that the watcher is the one difference between them.
    for (const bool watched : {false, true}) {
        TestConsole t;
        t.backend.recordShownScreens(true);
        Pupil pupil(t.backend);
        pupil.wrongAt({1}).thenKeys({"i", "2", "5\r", "100\r", "x", "n"});
        ProgramRecords records;
        NoRunLog log;
        NotingWatcher watcher(t.console);
        if (watched) {
            runProgram(t.console, records, log, watcher);
        } else {
            runProgram(t.console, records, log);
        }
        shown.emplace_back();
        for (const Screen& screen : t.backend.shownScreens()) {
            shown.back().push_back(screenPrint(screen));
        }
    }
    // Two empty recordings would be equal too, so the comparison below means something only once
    // there are enough screens.
    EXPECT_GT(shown[0].size(), 10u);
    EXPECT_EQ(shown[0], shown[1]);
}

// A socketpair as the listener and a session share one.
class Channel {
public:
    // SOCK_SEQPACKET keeps message borders and order, so that one recv gives one whole report.
    Channel() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0); }
    ~Channel() {
        close(ends_[0]);
        close(ends_[1]);
    }
    int session() const { return ends_[1]; }
    // Every message waiting on the listener's end.
    std::vector<std::string> received() {
        std::vector<std::string> messages;
        // One byte more than the longest message: an oversized one then shows up as too long,
        // where a buffer of the exact size would cut it to a valid length.
        char buffer[kMaxChannelMessage + 1];
        // MSG_DONTWAIT ends the loop with -1 once nothing is waiting; a blocking recv would hang
        // the test.
        for (ssize_t got; (got = recv(ends_[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            messages.emplace_back(buffer, static_cast<size_t>(got));
        }
        return messages;
    }

private:
    // Index 0 is the listener's end, 1 the session's. With -1 in both, a failed socketpair leaves
    // no real descriptor for the destructor to close.
    int ends_[2] = {-1, -1};
};

TEST(ProgressReports, EverySessionReportIsTakenByTheTable) {
    TestConsole t;
    Pupil pupil(t.backend);
    pupil.wrongAt({3}).thinkFor(2).thenKeys({"i", "1", "4\r", "\r", "x", "n"});
    Channel channel;
    ChannelProgress progress(channel.session(), "Ádám", t.console);
    NoRunLog record;
    // Wraps the log so that a recorded run is reported as well: this gives the row with recorded 1
    // between the evaluation and the end.
    ReportedRunLog log(record, progress);
    ProgramRecords records;
    // Runs to its end before anything is read, so the rows wait in the socket until received()
    // takes them.
    runProgram(t.console, records, log, progress);

    ClassTable table(std::locale::classic());
    std::vector<PupilProgress> rows;
    for (const std::string& message : channel.received()) {
        const auto decoded = decodeChannelMessage(message);
        ASSERT_TRUE(decoded) << message;
        ASSERT_TRUE(std::holds_alternative<PupilProgress>(*decoded));
        const auto& row = std::get<PupilProgress>(*decoded);
        EXPECT_TRUE(table.report(7, row, MonotonicTime{})) << message;
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u + 8u + 2u + 1u) << "title, questions, the run's start, each task "
                                                 "and answer, evaluation, recorded, end";
    const PupilProgress& last = rows.back();
    EXPECT_EQ(last.state, PupilState::Ended);
    EXPECT_EQ(std::vector({last.tasks, last.task, last.right, last.wrong, last.recorded}),
              std::vector<double>({4, 4, 3, 1, 1}));
    EXPECT_EQ(last.percent, 75);
    EXPECT_EQ(last.grade, "4");
    // The clock of the run, read at each task and answer: two seconds each.
    const PupilProgress& thirdTask = rows[3 + 4];
    EXPECT_EQ(thirdTask.task, 3);
    EXPECT_TRUE(thirdTask.ticking);
    EXPECT_NEAR(thirdTask.elapsed, 4, 0.01);
    // Three opening rows, then two for each task: task 3 is at 3 + 2 * 2 = 7 and its answer right
    // after it, at 8.
    const PupilProgress& thirdAnswer = rows[3 + 5];
    EXPECT_EQ(thirdAnswer.wrong, 1);
    EXPECT_FALSE(thirdAnswer.ticking);
    EXPECT_NEAR(thirdAnswer.elapsed, 6, 0.01);
    // Four answers of 2 seconds each make 8; the third task was posed after two of them, at 4, and
    // answered at 6.
    EXPECT_EQ(last.elapsed, 8) << "the evaluation's time worked, its feedback's pause not in it";
}

// A listener held up long enough for the channel to fill loses none of the
// pupil's screens: they come in order once it reads again, so that the
// table, which takes them only so, stays with the pupil.
TEST(ProgressReports, ReportsTheChannelCannotTakeYetComeLaterInOrder) {
    TestConsole t;
    Channel channel;
    const std::string filler(512, 'x');
    while (send(channel.session(), filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
    }
    // EAGAIN tells a full channel from a broken one. It has to be checked before another call can
    // change errno.
    ASSERT_EQ(errno, EAGAIN);
    ChannelProgress progress(channel.session(), "Ádám", t.console);
    // This report and the next find the channel full and have to be held by the reporter.
    progress.tuneStarted();
    progress.questionsAsked();
    const std::vector<std::string> drained = channel.received();
    ASSERT_FALSE(drained.empty());
    EXPECT_EQ(drained, std::vector<std::string>(drained.size(), filler))
        << "only the filler had room";
    // This row must queue behind the two still held, or the table would see the run start before
    // the title.
    progress.runStarted("1", 4);

    ClassTable table(std::locale::classic());
    std::vector<PupilState> states;
    for (const std::string& message : channel.received()) {
        const auto decoded = decodeChannelMessage(message);
        ASSERT_TRUE(decoded) << message;
        const auto& row = std::get<PupilProgress>(*decoded);
        EXPECT_TRUE(table.report(7, row, MonotonicTime{})) << message;
        states.push_back(row.state);
    }
    EXPECT_EQ(states,
              std::vector({PupilState::Title, PupilState::Questions, PupilState::Drilling}));
}

}  // namespace
}  // namespace szamolas
