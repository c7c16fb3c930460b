// The speaker against ALSA's file device, which records the stream it is
// given: what reaches the device must be one continuous stream, the lead of
// silence and then exactly the synthesizer's samples, rests included. A
// speaker that plays nothing fails.
#include "speaker/alsa_speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/tone_synth.h"

namespace szamolas {
namespace {

namespace fs = std::filesystem;

// Points HOME at a directory of its own, where ALSA finds an .asoundrc that makes the default
// device write to a file; the process id keeps test programs running at once apart.
class RecordingDevice : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("szamolas-alsa-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        // The stream is a temporary, so the file is closed and complete when this statement ends,
        // before a speaker opens the device.
        std::ofstream(home_ / ".asoundrc")
            << "pcm.!default { type file; slave.pcm \"null\"; file \"" << recording().string()
            << "\"; format \"raw\" }\n";
        // Copied into a string, since setenv may invalidate the pointer that getenv gave.
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("HOME", savedHome_.c_str(), 1);
        fs::remove_all(home_);
    }
    fs::path recording() const { return home_ / "stream.raw"; }
    std::vector<std::int16_t> recorded() const {
        std::ifstream file(recording(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        // Two bytes make one sample, in the machine's own byte order; an odd last byte would be
        // dropped.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    fs::path home_;
    std::string savedHome_;
};

struct Tone {
    int hz;
    double seconds;
};

TEST_F(RecordingDevice, TonesAndRestsFormOneStreamAfterTheLead) {
    // The two 353 tones follow each other with no rest, while a rest of about 7 ms (0.125 / 18.2
    // s) parts the first two at 264.
    const std::vector<Tone> tones = {{264, 2.6 / 18.2}, {0, 0.125 / 18.2}, {264, 2.6 / 18.2},
                                     {353, 3.6 / 18.2}, {353, 3.6 / 18.2}, {0, 0.2 / 18.2},
                                     {444, 5 / 18.2}};
    {
        // The speaker's life ends with this block, before the recording is read.
        AlsaSpeaker speaker;
        for (const Tone& tone : tones) speaker.playTone(tone.hz, Seconds{tone.seconds});
        speaker.endSound();
    }
    ToneSynth synth;
    std::vector<std::int16_t> expected(
        static_cast<size_t>(SoundTiming{}.lead.count() * ToneSynth::kDefaultRate), 0);
    // One synthesizer takes the tones in the order they were played, as anything it carries from
    // one to the next shows in the samples.
    for (const Tone& tone : tones) synth.append(tone.hz, tone.seconds, expected);
    synth.finish(expected);

    const std::vector<std::int16_t> stream = recorded();
    ASSERT_FALSE(stream.empty()) << "nothing reached ALSA's file device";
    ASSERT_EQ(stream.size(), expected.size());
    // Compared inside EXPECT_TRUE, so that a failure doesn't print both vectors.
    EXPECT_TRUE(stream == expected) << "the samples differ from the synthesizer's";
}

}  // namespace
}  // namespace szamolas
