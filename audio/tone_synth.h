// The samples of the speaker's one voice: a square wave like a PC speaker's,
// tone after tone on one continuous timeline. Pure computation, so the sound
// can be checked sample by sample without a sound card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/frame_tally.h"

namespace szamolas {

class ToneSynth {
public:
    static constexpr int kDefaultRate = 48000;
    // A quarter of full scale: clearly audible, yet not harsh in headphones.
    static constexpr int kAmplitude = 8192;
    // Pitches outside this range sound as rests.
    static constexpr int kMinHz = 20;
    static constexpr int kMaxHz = 20000;
    // A longer tone or rest is cut to this, which keeps every sample count in range.
    static constexpr double kMaxSeconds = 3600;

    // Throws std::invalid_argument for a rate outside 8000..384000 Hz.
    explicit ToneSynth(int sampleRate = kDefaultRate);

    int sampleRate() const { return rate_; }
    // Whether hz sounds at all; other pitches are rests.
    bool audible(int hz) const { return hz >= kMinHz && hz <= kMaxHz && 2 * hz < rate_; }

    // Adds a tone of hz lasting seconds (a rest when hz is inaudible) to out,
    // directly after the one before. The last few milliseconds of a sound are
    // held back until the next call or finish() shows whether silence follows,
    // because only then may they fade out; so out may also receive the held
    // end of the previous tone. Non-finite or negative seconds add nothing.
    void append(int hz, double seconds, std::vector<std::int16_t>& out);
    // The same for a length already counted in whole samples.
    void appendSamples(int hz, std::size_t count, std::vector<std::int16_t>& out);
    // Ends the sound still going: its held-back end fades out into out.
    void finish(std::vector<std::int16_t>& out);
    // Forgets the sound and the timeline, as if newly made; for when the
    // output stream was broken off and starts again.
    void reset();
    // Samples already owed to the timeline but not yet handed out.
    std::size_t heldSamples() const { return held_.size(); }

private:
    std::int16_t nextSample(double increment);
    void releaseHeld(std::vector<std::int16_t>& out);

    int rate_;
    std::vector<double> ramp_;        // rising de-click gains, one per sample
    FrameTally timeline_;             // samples for the lengths in seconds
    double phase_ = 0;                // position in the square wave's period, in [0, 1)
    std::size_t sinceOnset_ = 0;      // samples since sound began after silence, up to the ramp
    std::vector<std::int16_t> held_;  // the sound's end, never longer than the ramp
};

}  // namespace szamolas
