// The start tune through the sound systems that desktops run, each started
// here on a private socket: what reaches the server's sink is recorded and
// held against the tune's design. And devices that never take the sound,
// under which the screen, the keys and the ending must go on as ever.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <thread>

#include "pupil_steps.h"
#include "sound_servers.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kNotes = 49;
constexpr int kRests = 25;

struct TitleSeen {
    bool redOnWhite = false;
    bool whiteOnRed = false;
};

// Waits through the tune for the difficulty question, noting the title's colours.
double playToQuestion(TmuxDriver& pupil, TitleSeen& seen) {
    waitOrFail(
        pupil,
        [&](const Grid& grid) {
            if (grid.fits && grid.row(kTitleRow) == kTitle) {
                const ScreenCell& cell = grid.cell(kTitleRow, 10);
                seen.redOnWhite = seen.redOnWhite ||
                                  (cell.fg == colorNumber(kRed) && cell.bg == colorNumber(kWhite));
                seen.whiteOnRed = seen.whiteOnRed ||
                                  (cell.fg == colorNumber(kWhite) && cell.bg == colorNumber(kRed));
            }
            return shows(kDifficultyQuestion)(grid);
        },
        "difficulty question", kPastTheTune);
    return secondsSince(pupil.startTime());
}

void endWithCtrlC(TmuxDriver& pupil) {
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    const auto pressed = Clock::now();
    pupil.press("C-c");
    const auto ending = pupil.ending(10s);
    ASSERT_TRUE(ending) << "still running after Ctrl-C:\n" << pupil.lastCapture().dump();
    const double seconds = secondsSince(pressed);
    std::cout << "[ timing ] ended " << seconds << " s after Ctrl-C\n";
    EXPECT_LE(seconds, 3.0) << "a slow end: a thread was waited for";
    EXPECT_EQ(*ending, killedBy(SIGINT));
    expectTerminalGivenBack(pupil);
    EXPECT_EQ(kill(*pid, 0), -1) << "the program is still there";
    EXPECT_EQ(errno, ESRCH);
}

void report(const std::string& what, const TuneCheck& c) {
    std::cout << "[ sound ] " << what << ": length " << c.soundSeconds << " s (design "
              << kTuneSeconds << "), heard " << c.audibleSeconds << " s, worst note error "
              << c.worstPitchError << " Hz over " << c.notesChecked << " notes, rests "
              << c.restsChecked - c.restsMissing << "/" << c.restsChecked << ", gaps " << c.gaps
              << ", silences " << c.silences << ", shifted " << c.shiftSeconds * 1000 << " ms"
              << (c.firstFault.empty() ? "" : ", first fault: ") << c.firstFault << "\n";
}

// Every note at its pitch in its place, every rest silent, nothing else
// silent; the length as designed, but for what the recorder lost.
void expectTheDesignedTune(const TuneCheck& c, double recorderLoss = 0) {
    ASSERT_TRUE(c.found) << "nothing was heard";
    EXPECT_NEAR(c.soundSeconds, kTuneSeconds, 0.020 + recorderLoss);
    EXPECT_LE(std::abs(c.shiftSeconds), 0.020 + recorderLoss);
    EXPECT_EQ(c.notesChecked, kNotes);
    EXPECT_EQ(c.wrongPitches, 0) << c.firstFault;
    EXPECT_LE(c.worstPitchError, 1.0);
    EXPECT_EQ(c.restsChecked, kRests);
    EXPECT_EQ(c.restsMissing, 0) << c.firstFault;
    EXPECT_EQ(c.gaps, 0) << c.firstFault;
    EXPECT_EQ(c.silences, kRests) << "silences other than the rests";
}

struct Recorded {
    std::vector<std::int16_t> samples;
    double questionSeconds = 0;
};

// Records the sink from `leadIn` before the program starts until just after
// the tune; the program then ends with Ctrl-C.
Recorded recordTheTune(const std::vector<std::string>& recorderEnv,
                       const std::vector<std::string>& programEnv, int latencyMs,
                       std::chrono::milliseconds leadIn, const fs::path& dir) {
    TempDir home("szamolas_home");
    Recorder recorder(recorderEnv, dir / "recording.wav", latencyMs);
    std::this_thread::sleep_for(leadIn);
    TmuxDriver pupil(kProgram, {80, 25, programEnvironment(home.path(), programEnv)});
    TitleSeen seen;
    Recorded recorded;
    recorded.questionSeconds = playToQuestion(pupil, seen);
    std::this_thread::sleep_for(500ms);
    recorded.samples = recorder.stop();
    endWithCtrlC(pupil);
    return recorded;
}

TEST(PulseAudio, SinkThatTakesSamplesAtOnceGetsTheDesignedTune) {
    PulseServer server;
    // A recorder with a short latency pulls the idle sink's look-ahead back.
    const Recorded r = recordTheTune(server.clientEnvironment(), server.clientEnvironment(), 20,
                                     2500ms, server.dir());
    const TuneCheck c = checkWholeTune(r.samples, kRate);
    report("PulseAudio, fast sink", c);
    expectTheDesignedTune(c);
}

// A sink that has rendered far ahead gives a new stream no room for up to
// two seconds: the tune is still heard, from a little late, and what is
// heard is in its place.
TEST(PulseAudio, SlowStartingSinkStillGetsTheTune) {
    PulseServer server;
    const Recorded r = recordTheTune(server.clientEnvironment(), server.clientEnvironment(), 0,
                                     300ms, server.dir());
    const TuneCheck whole = checkWholeTune(r.samples, kRate);
    report("PulseAudio, slow-starting sink", whole);
    ASSERT_TRUE(whole.found) << "the tune was silent";
    EXPECT_GE(whole.audibleSeconds, 6.0);
    const TuneCheck end = checkTuneEnd(r.samples, kRate, 6.0);
    report("PulseAudio, slow-starting sink, its last 6 s", end);
    EXPECT_GE(end.notesChecked, 25);
    EXPECT_EQ(end.wrongPitches, 0) << end.firstFault;
    EXPECT_EQ(end.restsMissing, 0) << end.firstFault;
    EXPECT_EQ(end.gaps, 0) << end.firstFault;
}

// parec through PipeWire's PulseAudio layer still loses a few ms at times
// (a cycle of the graph, no silence left in its place): the length is
// allowed that little more.
constexpr double kPipeWireRecorderLoss = 0.010;

TEST(PipeWire, AlsaPluginGetsTheDesignedTune) {
    PipeWireServer server;
    const Recorded r = recordTheTune(server.clientEnvironment(), server.alsaPluginEnvironment(), 20,
                                     1000ms, server.dir());
    const TuneCheck c = checkWholeTune(r.samples, kRate);
    report("PipeWire, ALSA plugin", c);
    expectTheDesignedTune(c, kPipeWireRecorderLoss);
}

TEST(PipeWire, PulseAudioLayerGetsTheDesignedTune) {
    PipeWireServer server;
    // No ALSA configuration of PipeWire's own: ALSA's default goes to the
    // PulseAudio layer, as on a desktop with pipewire-pulse alone.
    const Recorded viaPulse = recordTheTune(server.clientEnvironment(), server.clientEnvironment(),
                                            20, 1000ms, server.dir());
    const TuneCheck c = checkWholeTune(viaPulse.samples, kRate);
    report("PipeWire, PulseAudio layer", c);
    expectTheDesignedTune(c, kPipeWireRecorderLoss);
}

// ---------------------------------------------------------------------------
// Devices that never take the sound

// A server that accepts connections and never answers.
class SilentServer {
public:
    explicit SilentServer(const fs::path& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 16) != 0) {
            throw std::runtime_error("cannot make the silent server");
        }
    }
    ~SilentServer() { close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

private:
    int fd_ = -1;
};

struct StuckCase {
    std::string name;
    // Sets up HOME and gives the environment the program needs.
    std::function<std::vector<std::string>(const fs::path& home)> setUp;
};

void writeAsoundrc(const fs::path& home, const std::string& file) {
    std::ofstream(home / ".asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                      << file << "\"; format \"raw\" }\n";
}

// How the program is ended while its sound thread may be stuck.
struct WayOfEnding {
    std::string name;
    void (*end)(TmuxDriver& pupil, pid_t pid);
    // The signal that must end the program, as its launcher saw it; 0 where
    // the terminal goes away and nothing is left to see it.
    int signal;
};

const std::vector<WayOfEnding> kEndings = {
    {"CtrlC", [](TmuxDriver& pupil, pid_t) { pupil.press("C-c"); }, SIGINT},
    {"Sigterm", [](TmuxDriver&, pid_t pid) { kill(pid, SIGTERM); }, SIGTERM},
    {"Sighup", [](TmuxDriver&, pid_t pid) { kill(pid, SIGHUP); }, SIGHUP},
    {"PaneKilled", [](TmuxDriver& pupil, pid_t) { pupil.killPane(); }, 0},
    {"ServerKilled", [](TmuxDriver& pupil, pid_t) { pupil.killServer(); }, 0},
};

bool isGone(pid_t pid) {
    return kill(pid, 0) == -1 && errno == ESRCH;
}

// Seconds from `since` until `done` holds; empty when it still fails at the deadline.
std::optional<double> secondsUntil(const std::function<bool()>& done, Clock::time_point since,
                                   std::chrono::seconds timeout) {
    for (;;) {
        if (done()) return secondsSince(since);
        if (Clock::now() >= since + timeout) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

// Ends the program, which must then end within a generous bound, leave no
// process behind, die of the signal sent, and give the terminal back where
// the terminal is still there.
void endAndCheck(TmuxDriver& pupil, const WayOfEnding& ending, const std::string& device) {
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    const auto sent = Clock::now();
    ending.end(pupil, *pid);
    // A zombie has ended: only its parent's reaping is left. Once the pane's
    // shell is gone with the terminal, that parent is the machine's init,
    // which may take its time.
    ASSERT_TRUE(testing::waitForEnd(*pid, 10s)) << "still running 10 s after " << ending.name;
    const double ended = secondsSince(sent);
    const auto gone = secondsUntil([&] { return isGone(*pid); }, sent, 20s);
    std::cout << "[ timing ] " << device << ", " << ending.name << ": ended " << ended
              << " s after, reaped " << gone.value_or(-1) << " s after\n";
    EXPECT_LE(ended, 3.0) << "a slow end: a thread was waited for";
    EXPECT_TRUE(gone) << "the program is still there";
    if (ending.signal == 0) return;
    const auto how = pupil.ending(5s);
    ASSERT_TRUE(how) << "the launcher never saw the end";
    EXPECT_EQ(*how, killedBy(ending.signal)) << "not ended by the signal";
    expectTerminalGivenBack(pupil);
}

struct StuckRun {
    StuckCase device;
    WayOfEnding ending;
    std::string name;
};

void PrintTo(const StuckRun& run, std::ostream* out) {
    *out << run.name;
}

class StuckDevice : public ::testing::TestWithParam<StuckRun> {};

// The title flashes at the tune's pace and the first question comes on time;
// every way of ending then ends the program promptly, even with the sound
// thread stuck in the audio library.
TEST_P(StuckDevice, HoldsNothingUp) {
    const StuckCase& device = GetParam().device;
    TempDir home("szamolas_home");
    std::optional<SilentServer> silent;
    std::vector<std::string> env = device.setUp(home.path());
    if (device.name == "SilentPulseServer") {
        silent.emplace(home.path() / "pulse.sock");
        env.push_back("PULSE_SERVER=unix:" + (home.path() / "pulse.sock").string());
    }
    TmuxDriver pupil(kProgram, {80, 25, programEnvironment(home.path(), env)});
    TitleSeen seen;
    const double seconds = playToQuestion(pupil, seen);
    std::cout << "[ timing ] " << GetParam().name << ": difficulty question " << seconds
              << " s after start (tune " << kTuneSeconds << " s)\n";
    EXPECT_GE(seconds, kTuneSeconds - 0.1);
    EXPECT_LE(seconds, kTuneSeconds + 2.0);
    EXPECT_TRUE(seen.redOnWhite && seen.whiteOnRed) << "the title did not flash";
    endAndCheck(pupil, GetParam().ending, device.name);
}

const std::vector<StuckCase> kStuckDevices = {
    StuckCase{"FifoWithoutReader",
              [](const fs::path& home) {
                  mkfifo((home / "fifo").c_str(), 0600);
                  writeAsoundrc(home, (home / "fifo").string());
                  return std::vector<std::string>{};
              }},
    StuckCase{"SilentPulseServer", [](const fs::path&) { return std::vector<std::string>{}; }},
    // The audio library reads its configuration for ever.
    StuckCase{
        "ConfigurationWithoutEnd",
        [](const fs::path&) { return std::vector<std::string>{"ALSA_CONFIG_PATH=/dev/zero"}; }},
};

// Every stuck device with every way of ending; the pipe that closes fails at
// once, so its thread is not stuck: Ctrl-C is enough there.
std::vector<StuckRun> stuckRuns() {
    std::vector<StuckRun> runs;
    for (const StuckCase& device : kStuckDevices) {
        for (const WayOfEnding& ending : kEndings) {
            runs.push_back({device, ending, device.name + "_" + ending.name});
        }
    }
    // The pipe's reader is gone at once: writes fail with EPIPE.
    runs.push_back({StuckCase{"PipeThatCloses",
                              [](const fs::path& home) {
                                  writeAsoundrc(home, "|true");
                                  return std::vector<std::string>{};
                              }},
                    kEndings.front(), "PipeThatCloses_CtrlC"});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckDevice, ::testing::ValuesIn(stuckRuns()), ByName());

// Closing the window right after the tune sends SIGHUP twice; ALSA's file
// device is still closed, so its WAV file is whole.
TEST(TerminalGone, SoundDeviceClosedWhenTheWindowCloses) {
    TempDir home("szamolas_home");
    const fs::path wav = home.path() / "tune.wav";
    std::ofstream(home.path() / ".asoundrc")
        << "pcm.!default { type file; slave.pcm \"null\"; file \"" << wav.string()
        << "\"; format \"wav\" }\n";
    TmuxDriver pupil(kProgram, {80, 25, programEnvironment(home.path(), {})});
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    TitleSeen seen;
    playToQuestion(pupil, seen);
    std::this_thread::sleep_for(1s);
    pupil.killServer();
    const auto deadline = Clock::now() + 5s;
    while (kill(*pid, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_NE(kill(*pid, 0), 0) << "the program outlived its terminal";
    const WavCheck check = checkWavFile(wav);
    EXPECT_TRUE(check.complete) << check.why;
    EXPECT_GE(check.seconds, kTuneSeconds) << "the end of the tune is missing";
}

}  // namespace
}  // namespace szamolas::e2e
