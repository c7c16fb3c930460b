// The speaker's timeline against devices that misbehave on cue: slow to
// start, stuck, stalling, failing writes, suspended. The device is simulated
// on a virtual clock, so every case runs in no time and the same every time.
#include "audio/sound_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

namespace szamolas {
namespace {

using Time = SoundStream::Time;
using namespace std::chrono_literals;

constexpr int kRate = 48000;

Time at(double seconds) {
    return Time{} + std::chrono::duration_cast<Time::duration>(
                        std::chrono::duration<double>(1000 + seconds));
}

// Plays in real time on the virtual clock: from `startsAt` on, once started,
// until `stopsAt`; what it plays is kept with the time it was played.
class SimulatedPcm final : public PcmDevice {
public:
    long bufferFrames = 12000;
    long startFrames = 4800;
    double startsAt = 0;           // takes samples before, but plays none
    double stopsAt = 1e9;          // plays nothing from here on
    std::deque<long> failures;     // write results given instead of writing, in turn,
    int writesBeforeFailures = 2;  // after the lead and the first piece of sound
    PcmState current = PcmState::Prepared;
    int restarts = 0;
    std::vector<std::int16_t> heard;
    std::vector<double> heardAt;  // when each frame of `heard` was played

    void advanceTo(double now) {
        if (current == PcmState::Running && now > startsAt && now < stopsAt) {
            owed_ += (now - std::max(last_, startsAt)) * kRate;
            while (owed_ >= 1 && !queue_.empty()) {
                heard.push_back(queue_.front());
                heardAt.push_back(now);
                queue_.pop_front();
                owed_ -= 1;
            }
            if (queue_.empty()) {
                current = PcmState::RanDry;
                owed_ = 0;
            }
        }
        last_ = now;
    }

    int rate() const override { return kRate; }
    PcmState state() override { return current; }
    long room() override { return bufferFrames - static_cast<long>(queue_.size()); }
    long write(const std::int16_t* samples, std::size_t frames) override {
        if (writesBeforeFailures > 0) {
            --writesBeforeFailures;
        } else if (!failures.empty()) {
            const long result = failures.front();
            failures.pop_front();
            return result;
        }
        if (current == PcmState::RanDry) return -EPIPE;
        const long taken = std::min(static_cast<long>(frames), room());
        queue_.insert(queue_.end(), samples, samples + taken);
        if (current == PcmState::Prepared && static_cast<long>(queue_.size()) >= startFrames) {
            current = PcmState::Running;
        }
        return taken;
    }
    std::optional<long> delay() override { return static_cast<long>(queue_.size()); }
    bool restart() override {
        ++restarts;
        queue_.clear();
        current = PcmState::Prepared;
        return true;
    }
    bool resume() override {
        current = PcmState::Running;
        return true;
    }
    void waitForRoom(std::chrono::milliseconds) override {}

private:
    std::deque<std::int16_t> queue_;
    double owed_ = 0;
    double last_ = 0;
};

struct Tone {
    int hz;
    double seconds;
    double late = 0;  // the caller hands it over this much after its time
};

// Hands each tone over when it is due, as the console does, and runs the
// stream every 5 ms until `until`; false when the device was given up.
bool play(SoundStream& stream, SimulatedPcm& pcm, const std::vector<Tone>& tones, double until) {
    double due = 0;
    std::size_t next = 0;
    for (double now = 0; now < until; now += 0.005) {
        pcm.advanceTo(now);
        while (next < tones.size() && due + tones[next].late <= now) {
            stream.addTone(tones[next].hz, tones[next].seconds, at(now));
            due += tones[next].seconds;
            ++next;
        }
        if (next == tones.size() && due <= now) stream.endSound();
        if (!stream.pump(at(now))) return false;
    }
    return true;
}

// When the first silence of at least `seconds` began to be heard, after the time `after`.
std::optional<double> silenceHeard(const SimulatedPcm& pcm, double seconds, double after) {
    const auto needed = static_cast<std::size_t>(seconds * kRate);
    std::size_t run = 0;
    for (std::size_t i = 0; i < pcm.heard.size(); ++i) {
        if (pcm.heardAt[i] < after) continue;
        run = pcm.heard[i] == 0 ? run + 1 : 0;
        if (run == needed) return pcm.heardAt[i + 1 - needed];
    }
    return std::nullopt;
}

const std::vector<Tone> kToneRestTone = {{264, 3.0}, {0, 0.5}, {444, 0.5}};

TEST(SoundStream, HealthyDeviceHearsTheTimelineAfterTheLead) {
    SimulatedPcm pcm;
    SoundStream stream(pcm);
    ASSERT_TRUE(play(stream, pcm, kToneRestTone, 5));
    const auto rest = silenceHeard(pcm, 0.4, 0.2);
    ASSERT_TRUE(rest);
    EXPECT_NEAR(*rest, 3.0 + SoundTiming{}.lead.count(), 0.02);
    ASSERT_TRUE(stream.lagSeconds());
    EXPECT_NEAR(*stream.lagSeconds(), SoundTiming{}.lead.count(), 0.02);
}

// An idle sound server takes the first buffer and then nothing for two
// seconds: the stream is kept, the part that could not be played in time is
// dropped, and the rest after the long tone is heard when it is due.
TEST(SoundStream, SlowStartKeepsTheTimeline) {
    SimulatedPcm pcm;
    pcm.startsAt = 2.0;
    SoundStream stream(pcm);
    ASSERT_TRUE(play(stream, pcm, kToneRestTone, 5)) << "gave up a stream slow to start";
    const auto rest = silenceHeard(pcm, 0.4, 0.3);
    ASSERT_TRUE(rest) << "the rest was never heard";
    // Heard late by at most the buffer the device held when it started.
    EXPECT_GE(*rest, 3.0);
    EXPECT_LE(*rest, 3.0 + 0.3);
    EXPECT_EQ(pcm.restarts, 1) << "the stream was broken off";
}

// The caller wakes late with a tone, the device runs dry meanwhile: the
// stream starts again, without the part that is already past.
TEST(SoundStream, UnderrunRestartsOnTheTimeline) {
    SimulatedPcm pcm;
    SoundStream stream(pcm);
    const std::vector<Tone> tones = {{264, 1.0}, {444, 1.0, 0.3}, {0, 0.5}, {264, 0.5}};
    ASSERT_TRUE(play(stream, pcm, tones, 4));
    EXPECT_EQ(pcm.restarts, 2);
    const auto rest = silenceHeard(pcm, 0.4, 1.1);
    ASSERT_TRUE(rest);
    EXPECT_NEAR(*rest, 2.0 + SoundTiming{}.lead.count(), 0.05) << "the timeline moved";
}

struct StuckCase {
    const char* name;
    double startsAt;
    double stopsAt;
    double givenUpBefore;  // and not before the patience for it has passed
    double notBefore;
};

class StuckDevice : public ::testing::TestWithParam<StuckCase> {};

// A device that never plays is given up once a new stream's patience is
// over, one that stops playing once a running stream's is.
TEST_P(StuckDevice, IsGivenUpAfterItsPatience) {
    const StuckCase& c = GetParam();
    SimulatedPcm pcm;
    pcm.startsAt = c.startsAt;
    pcm.stopsAt = c.stopsAt;
    SoundStream stream(pcm);
    const std::vector<Tone> tones(40, Tone{264, 0.25});
    EXPECT_TRUE(play(stream, pcm, tones, c.notBefore)) << "gave up too early";
    SimulatedPcm again;
    again.startsAt = c.startsAt;
    again.stopsAt = c.stopsAt;
    SoundStream other(again);
    EXPECT_FALSE(play(other, again, tones, c.givenUpBefore)) << "never gave up";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckDevice,
    ::testing::Values(StuckCase{"NeverStarts", 1e9, 1e9, SoundTiming{}.startPatience.count() + 0.3,
                                SoundTiming{}.startPatience.count() - 0.3},
                      StuckCase{"StopsAfterOneSecond", 0, 1.0,
                                1.0 + SoundTiming{}.stallPatience.count() + 0.3,
                                1.0 + SoundTiming{}.stallPatience.count() - 0.3}),
    [](const auto& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    std::vector<long> failures;
    bool givenUp;
    int restarts;  // after the first start
};

class WriteFailures : public ::testing::TestWithParam<FailureCase> {};

// An underrun or a suspend is recovered from, once; a device that keeps
// failing is given up.
TEST_P(WriteFailures, AreRecoveredOrGivenUp) {
    const FailureCase& c = GetParam();
    SimulatedPcm pcm;
    SoundStream stream(pcm);
    pcm.failures.assign(c.failures.begin(), c.failures.end());
    const bool kept = play(stream, pcm, kToneRestTone, 5);
    EXPECT_EQ(!kept, c.givenUp);
    EXPECT_EQ(pcm.restarts - 1, c.restarts);
    if (!c.givenUp) {
        const auto rest = silenceHeard(pcm, 0.4, 0.3);
        ASSERT_TRUE(rest);
        EXPECT_NEAR(*rest, 3.0 + SoundTiming{}.lead.count(), 0.05) << "the timeline moved";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailures,
    ::testing::Values(FailureCase{"SuspendedOnce", {-ESTRPIPE}, false, 0},
                      FailureCase{"BrokenPipeForGood", std::vector<long>(100, -EPIPE), true, 4},
                      FailureCase{"IoErrorForGood", std::vector<long>(100, -EIO), true, 4}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace szamolas
