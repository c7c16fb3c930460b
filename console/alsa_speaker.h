// The speaker on the machine's sound card, through ALSA's "default" device.
// Sound is a courtesy: when there is no card, or it stops working, the
// speaker goes quiet for good and the program carries on unchanged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/ports.h"
#include "console/tone_synth.h"

// ALSA's own handle type, declared here so that users of the speaker need not
// see ALSA's headers.
typedef struct _snd_pcm snd_pcm_t;

namespace szamolas {

class AlsaSpeaker final : public Speaker {
public:
    // Opens nothing yet: the device is opened by the first tone, so that a slow
    // sound server never holds up the first screen.
    AlsaSpeaker();
    // Lets queued sound play out for a moment at most, then closes the device.
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    // Queues the tone's samples and returns; it waits only while the device
    // buffer is full, and never long.
    void playTone(int hz, Seconds length) override;
    // Writes the held end of the sound with its fade, so that it stops without a click.
    void endSound() override;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool open();
    void giveUp();
    // Starts the stream again after it ran dry, with a lead of silence in front.
    bool restart(Deadline deadline);
    bool write(const std::int16_t* samples, std::size_t count, Deadline deadline);
    bool recover(long error, Deadline deadline);
    // Counts one failure; false once there have been too many in a row.
    bool tolerateFailure();

    ToneSynth synth_;
    std::vector<std::int16_t> samples_;
    std::vector<std::int16_t> silence_;  // the lead, written whenever the stream starts
    snd_pcm_t* pcm_ = nullptr;
    bool silent_ = false;  // no device, or it failed: no more attempts
    int failuresInARow_ = 0;
    std::size_t leadFrames_ = 0;
    std::size_t bufferFrames_ = 0;
};

}  // namespace szamolas
