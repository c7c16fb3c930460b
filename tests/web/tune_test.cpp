// The start tune from the browser at a real sound server: Debian's chromium
// plays the page into a PulseAudio server started here, whose sink is
// recorded and held against the tune's design, as the speaker's recordings
// are judged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "sound_servers.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 48000;

using testing::Child;
using testing::fileText;
using testing::loggedTo;
using testing::TempDir;

std::vector<std::string> environmentWith(const std::vector<std::string>& more) {
    std::vector<std::string> all(more);
    for (std::string& variable : testing::inheritedEnvironment())
        all.push_back(std::move(variable));
    return all;
}

// The server's first line names the pupils' address.
std::string pupilsAddress(const fs::path& log) {
    const std::regex line("Tanulóknak: (\\S+)");
    for (int tries = 0; tries < 500; ++tries) {
        std::smatch found;
        const std::string text = fileText(log);
        if (std::regex_search(text, found, line)) return found[1];
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("the server did not start: " + fileText(log));
}

TEST(BrowserTune, ReachesPulseAudioAsDesigned) {
    PulseServer sound;
    TempDir dir("web-tune");
    Child server({SZAMOLAS_PROGRAM, "--serve", "127.0.0.1:0"}, environmentWith({}),
                 loggedTo(dir.path() / "server.log"));
    const std::string url = pupilsAddress(dir.path() / "server.log");
    // The recorder first, with a short latency: an idle null sink starts a
    // new stream up to two seconds late.
    Recorder recorder(sound.clientEnvironment(), dir.path() / "recording.wav", 20);
    std::this_thread::sleep_for(2500ms);
    const fs::path played = dir.path() / "played.json";
    Child browser({SZAMOLAS_NODE, SZAMOLAS_PLAY_TUNE, url},
                  environmentWith(sound.clientEnvironment()), loggedTo(played));
    ASSERT_TRUE(browser.stop(0, 60s)) << fileText(played);
    std::this_thread::sleep_for(500ms);
    const std::vector<std::int16_t> samples = recorder.stop();
    server.stop(SIGTERM);

    const std::string report = fileText(played);
    const auto last = report.rfind("{\"state\"");
    ASSERT_NE(last, std::string::npos) << report;
    const nlohmann::json page = nlohmann::json::parse(report.substr(last));
    EXPECT_EQ(page["state"], "running");

    const TuneCheck c = checkWholeTune(samples, kRate);
    std::cout << "[ sound ] browser: length " << c.soundSeconds << " s (design " << kTuneSeconds
              << "), worst note error " << c.worstPitchError << " Hz over " << c.notesChecked
              << " notes, rests " << c.restsChecked - c.restsMissing << "/" << c.restsChecked
              << ", gaps " << c.gaps << ", silences " << c.silences
              << (c.firstFault.empty() ? "" : ", first fault: ") << c.firstFault << "\n";
    ASSERT_TRUE(c.found) << "nothing was heard";
    EXPECT_NEAR(c.soundSeconds, kTuneSeconds, 0.020);
    EXPECT_LE(std::abs(c.shiftSeconds), 0.020);
    EXPECT_EQ(c.notesChecked, 49);
    EXPECT_EQ(c.wrongPitches, 0) << c.firstFault;
    EXPECT_LE(c.worstPitchError, 1.0);
    EXPECT_EQ(c.restsChecked, 25);
    EXPECT_EQ(c.restsMissing, 0) << c.firstFault;
    EXPECT_EQ(c.gaps, 0) << c.firstFault;
    EXPECT_EQ(c.silences, 25) << "silences other than the rests";

    // A square wave: its samples stand near the peak, not spread as a sine's.
    double sum = 0, peak = 0;
    int loud = 0;
    for (const std::int16_t sample : samples) {
        const double level = std::abs(static_cast<double>(sample));
        if (level <= 300) continue;
        sum += level;
        peak = std::max(peak, level);
        ++loud;
    }
    const double fullness = loud > 0 ? sum / loud / peak : 0;
    std::cout << "[ sound ] mean level over the peak: " << fullness << " (a sine's is 0.64)\n";
    EXPECT_GT(fullness, 0.75);

    // The title's colours change as the section's first tone is heard, and
    // the question comes as the sound ends.
    double worst = 0;
    for (const auto& offset : page["offsets"])
        worst = std::max(worst, std::abs(offset.get<double>()));
    std::cout << "[ sound ] title changes: " << page["offsets"].size()
              << ", worst distance from their tone " << worst * 1000 << " ms\n";
    EXPECT_EQ(page["offsets"].size(), 8u);
    EXPECT_LE(worst, 0.030) << report;
}

}  // namespace
}  // namespace szamolas::e2e
