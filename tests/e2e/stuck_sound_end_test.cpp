// The normal end, "n" at the continue question, while the sound thread is
// stuck for good in a device that never takes the sound: the closing
// screen, a clean exit, the terminal given back, and nothing waited for.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iostream>

#include "pupil_steps.h"
#include "record_rows.h"
#include "sound_servers.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ALSA's default device is a file device on a FIFO that no one reads: the
// sound thread's first write of the tune never returns.
std::vector<std::string> stuckSoundDevice(const fs::path& home) {
    const fs::path fifo = home / "fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::ofstream(home / ".asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                      << fifo.string() << "\"; format \"raw\" }\n";
    return programEnvironment(home, {});
}

TEST(StuckSound, TheNormalEndIsCleanAndPromptWhileTheSoundThreadIsStuck) {
    TempDir home("home");
    const fs::path log = home.path() / "napló.csv";
    SessionOptions options{80, 25, stuckSoundDevice(home.path())};
    options.arguments = {"--log", log.string(), "--name", "Kiss Anna"};
    TmuxDriver pupil(kProgram, options);
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    startRun(pupil, "1", 4);
    const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
    playRun(pupil, plan);
    expectEvaluation(pupil, plan);
    pupil.type("n");
    const auto pressed = Clock::now();
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    const auto ending = pupil.ending(20s);
    const double seconds = secondsSince(pressed);
    ASSERT_TRUE(ending) << "still running after n:\n" << pupil.lastCapture().dump();
    EXPECT_EQ(*ending, exitedWith(0));
    expectTerminalGivenBack(pupil);
    EXPECT_EQ(kill(*pid, 0), -1) << "the program is still there";
    EXPECT_EQ(errno, ESRCH);
    // Its bound is generous: it only tells a prompt end from a hang.
    EXPECT_LT(seconds, 10.0) << "the end waited for the stuck sound thread";
    std::cout << "[ timing ] n at the continue question to the end, sound thread stuck: " << seconds
              << " s\n";
    // The run's record is in the log all the same.
    const std::vector<std::vector<std::string>> rows = csvRows(testing::fileText(log));
    ASSERT_EQ(rows.size(), 2u) << "a header and the run's record";
    EXPECT_EQ(rows[1][1], "Kiss Anna");
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[1][3], "4");
    EXPECT_EQ(rows[1][4], "") << "no time limit";
}

}  // namespace
}  // namespace szamolas::e2e
