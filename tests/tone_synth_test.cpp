/*
 * Checks rendered sound sample by sample: its pitch, level, length, silence and fades. Tunes are
 * written as notes in ticks; render plays them through a fresh synthesiser, and the helpers
 * measure the buffer that comes out. Expected lengths are those of the running total rounded once,
 * not the sum of rounded notes. The drift test drives the synthesiser itself, since it has to look
 * at the held samples between notes.
 */
#include "audio/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace szamolas {
namespace {

using Samples = std::vector<std::int16_t>;

constexpr double kTicksPerSecond = 18.2;
constexpr int kRate = ToneSynth::kDefaultRate;
constexpr int kFullScale = 32767;
// The de-click ramps may take this long; elsewhere a sound is at full level.
constexpr std::size_t kRampAllowance = kRate * 2 / 1000;

// A pitch of 0 is a rest; the length is in ticks, 18.2 to the second.
struct Note {
    int hz;
    double ticks;
};

double seconds(double ticks) {
    return ticks / kTicksPerSecond;
}

std::size_t roundedSamples(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kRate));
}

Samples render(const std::vector<Note>& notes) {
    ToneSynth synth;
    Samples out;
    for (const Note& note : notes) synth.append(note.hz, seconds(note.ticks), out);
    // Needed for the full length: append may hold samples back, and finish delivers them.
    synth.finish(out);
    return out;
}

int peak(const Samples& samples) {
    int result = 0;
    for (std::int16_t s : samples) result = std::max(result, std::abs(int{s}));
    return result;
}

// The frequency from the rising zero crossings, ignoring samples that are exactly zero.
double measuredHz(const Samples& samples) {
    int sign = 0;
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Zeros leave the sign as it was, so -3, 0, 4 counts as one rising crossing, at the 4.
        if (samples[i] == 0) continue;
        const int s = samples[i] > 0 ? 1 : -1;
        if (sign < 0 && s > 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
        sign = s;
    }
    if (crossings < 2) return 0;
    // The crossings enclose one period fewer than their number, hence the minus one; with fewer
    // than two there is no period to measure and the result is 0.
    return static_cast<double>(crossings - 1) * kRate / static_cast<double>(last - first);
}

TEST(ToneSynthTest, PlaysThePitchAtAModerateLevel) {
    for (int hz : {264, 353, 444}) {
        SCOPED_TRACE(hz);
        // As many ticks as a second has, so the tone lasts one second.
        const Samples tone = render({{hz, kTicksPerSecond}});
        EXPECT_NEAR(measuredHz(tone), hz, 1.0);
        EXPECT_GE(peak(tone), kFullScale * 15 / 100);
        EXPECT_LE(peak(tone), kFullScale * 40 / 100);
    }
}

TEST(ToneSynthTest, ToneAndRestLastTheirLengthRoundedToSamples) {
    struct Case {
        double ticks;
        std::size_t samples;
        std::size_t twice;  // the same length twice over, rounded as a whole
    };
    // 0.125 ticks are about 329.67 samples: one note rounds to 330, but two together are 659.34
    // and round to 659, not 660.
    const Case cases[] = {{0.125, 330, 659},
                          {0.2, 527, 1055},
                          {2.6, 6857, 13714},
                          {3.6, 9495, 18989},
                          {6, 15824, 31648}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(render({{264, c.ticks}}).size(), c.samples);

        const Samples rest = render({{0, c.ticks}});
        EXPECT_EQ(rest.size(), c.samples);
        EXPECT_EQ(peak(rest), 0);

        // After a tone the rest is still exact silence, from the tone's end to its own.
        const Samples toneThenRest = render({{264, c.ticks}, {0, c.ticks}});
        ASSERT_EQ(toneThenRest.size(), c.twice);
        // The tone comes first and is rounded alone, so the rest starts at c.samples and gets what
        // remains of the total, 329 samples in the first case.
        const auto restStart = toneThenRest.begin() + static_cast<std::ptrdiff_t>(c.samples);
        EXPECT_EQ(peak(Samples(restStart, toneThenRest.end())), 0);
        // Without this a synthesiser that gave nothing but silence would pass the loop.
        EXPECT_GT(peak(Samples(toneThenRest.begin(), restStart)), 0);
    }
}

TEST(ToneSynthTest, InaudiblePitchesAreRests) {
    // 19 and 20001 lie just outside the audible range. Such a note still takes its time: 2.6 ticks
    // are a seventh of a second, 6857 samples.
    for (int hz : {-5, 0, 19, 20001, 30000}) {
        SCOPED_TRACE(hz);
        const Samples out = render({{hz, 2.6}});
        EXPECT_EQ(out.size(), 6857u);
        EXPECT_EQ(peak(out), 0);
    }
}

TEST(ToneSynthTest, InvalidLengthsAddNothingAndKeepTheSoundGoing) {
    const Samples expected = render({{353, 3.6}, {353, 3.6}});
    for (double ticks :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), -1.0, -1e-9}) {
        SCOPED_TRACE(ticks);
        // Both the tone and the rest of invalid length must vanish between the two equal tones. If
        // the rest counted as silence, fades at the joint would make the samples differ.
        EXPECT_EQ(render({{353, 3.6}, {353, ticks}, {0, ticks}, {353, 3.6}}), expected);
    }
}

TEST(ToneSynthTest, EqualTonesInARowAreOneUnbrokenSound) {
    const Samples joined = render(std::vector<Note>(6, Note{353, 3.6}));
    const Samples single = render({{353, 6 * 3.6}});
    EXPECT_EQ(joined.size(), 56967u);
    EXPECT_EQ(joined, single);
    // One zero may be the wave passing through it; two side by side would be a gap.
    const auto gap = std::adjacent_find(joined.begin(), joined.end(),
                                        [](auto a, auto b) { return a == 0 && b == 0; });
    EXPECT_EQ(gap, joined.end()) << "silent samples at " << gap - joined.begin();
}

TEST(ToneSynthTest, FadesOnlyNextToSilence) {
    const std::vector<Note> sounding = {{264, 3.6}, {444, 0.125}, {333, 2.6}, {395, 0.2}, {264, 6}};
    const Samples out = render(sounding);
    // Also keeps the unsigned subtraction in the loop's condition from wrapping round.
    ASSERT_GT(out.size(), 2 * kRampAllowance);
    // Between the ramps every stretch of a few samples reaches full level, so
    // there is no dip where the pitch changes.
    constexpr std::size_t kWindow = 16;
    // One period at 444 Hz is about 108 samples, so a window of 16 is much shorter than half a
    // wave. The level must therefore be nearly full within each half wave, not just at a crest.
    for (std::size_t i = kRampAllowance; i + kWindow <= out.size() - kRampAllowance; ++i) {
        const Samples window(out.begin() + static_cast<std::ptrdiff_t>(i),
                             out.begin() + static_cast<std::ptrdiff_t>(i + kWindow));
        ASSERT_GE(peak(window), ToneSynth::kAmplitude * 95 / 100) << "dip at sample " << i;
    }

    // Where silence is next to sound, the sound starts and stops softly.
    const std::size_t tone = 6857;
    const Samples withRests = render({{333, 2.6}, {0, 2.6}, {333, 2.6}});
    // Three times 2.6 ticks are 20571.43 samples, which round to exactly 3 * 6857, so the borders
    // below fall on multiples of one tone.
    ASSERT_EQ(withRests.size(), 3 * tone);
    constexpr std::ptrdiff_t kEdge = 4;
    const auto soundStart = withRests.begin();
    const auto soundEnd = withRests.begin() + static_cast<std::ptrdiff_t>(tone);
    const auto soundAgain = withRests.begin() + static_cast<std::ptrdiff_t>(2 * tone);
    const int soft = ToneSynth::kAmplitude / 10;
    EXPECT_LT(peak(Samples(soundStart, soundStart + kEdge)), soft);
    EXPECT_LT(peak(Samples(soundEnd - kEdge, soundEnd)), soft);
    EXPECT_LT(peak(Samples(soundAgain, soundAgain + kEdge)), soft);
    EXPECT_LT(peak(Samples(withRests.end() - kEdge, withRests.end())), soft);
}

TEST(ToneSynthTest, LongTuneDoesNotDriftFromItsTotalLength) {
    // Fractional lengths that each round differently, over longer than the start tune.
    const Note phrase[] = {{264, 3.6}, {333, 2.6},   {0, 0.125}, {353, 3.6},
                           {395, 0.2}, {444, 0.125}, {0, 2.6},   {444, 6}};
    ToneSynth synth;
    Samples out;
    double total = 0;
    // The 160 notes last about 20.7 s. Rounding each alone could be off by half a sample a time,
    // up to 80 in all.
    for (int round = 0; round < 20; ++round) {
        for (const Note& note : phrase) {
            synth.append(note.hz, seconds(note.ticks), out);
            total += seconds(note.ticks);
            // The samples still held count towards the length, so the sum has to be right after
            // every note and not just at the end.
            ASSERT_EQ(out.size() + synth.heldSamples(), roundedSamples(total));
        }
    }
    synth.finish(out);
    EXPECT_EQ(synth.heldSamples(), 0u);
    EXPECT_EQ(out.size(), roundedSamples(total));
}

}  // namespace
}  // namespace szamolas
