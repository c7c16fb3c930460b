// The terminal going away under the program, as when its window is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <iostream>
#include <ostream>
#include <string>

#include "child_process.h"
#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

using namespace std::chrono_literals;

enum class Closing { Server, Pane };

struct GoneCase {
    const char* name;
    Moment moment;
    Closing closing;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TerminalGone, EndsTheProgram) {
    const GoneCase& c = GetParam();
    TmuxDriver pupil(kProgram, {});
    // An empty pid ends the test here, because the checks and the kill below all dereference it.
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    ASSERT_NO_THROW(reach(pupil, c.moment));
    // A program that had ended on its own while the moment was being reached would make the wait
    // below succeed at once, and the closing would seem to have worked.
    ASSERT_FALSE(testing::processEnded(*pid));

    // Taken before the tmux command is run, so the measured time also includes the time that
    // command takes.
    const auto closed = Clock::now();
    if (c.closing == Closing::Server) {
        pupil.killServer();
    } else {
        pupil.killPane();
    }
    // The wait is longer than the 3 s limit on purpose: a program that ends after 5 s fails with
    // its measured time, and one that never ends fails with the message about still running.
    const bool gone = testing::waitForEnd(*pid, 10s);
    const double seconds = secondsSince(closed);
    std::cout << "[ timing ] program gone " << seconds << " s after the terminal\n";
    RecordProperty("program_gone_seconds", std::to_string(seconds));
    // Left running, it would outlive the test.
    if (!gone) kill(*pid, SIGKILL);
    ASSERT_TRUE(gone) << "still running 10 s after its terminal went away";
    EXPECT_LT(seconds, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Closings, TerminalGone,
    ::testing::Values(
        GoneCase{"ServerKilledDuringTune", Moment::Tune, Closing::Server},
        GoneCase{"ServerKilledAtDifficultyQuestion", Moment::DifficultyQuestion, Closing::Server},
        GoneCase{"PaneKilledAtDifficultyQuestion", Moment::DifficultyQuestion, Closing::Pane},
        GoneCase{"PaneKilledWhileTypingTaskCount", Moment::TaskCountEntry, Closing::Pane},
        GoneCase{"ServerKilledAtTaskAnswer", Moment::TaskAnswer, Closing::Server},
        GoneCase{"ServerKilledInWrongAnswerPause", Moment::WrongAnswerPause, Closing::Server}),
    ByName());

}  // namespace
}  // namespace szamolas::e2e
