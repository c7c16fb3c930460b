// The speaker on the machine's sound card, through ALSA's "default" device.
// Every call into the audio library happens on a sound thread of its own, so
// that a slow, stuck or failing sound system can never hold up the screen,
// the keys or the ending: the program only hands tones over. Sound is a
// courtesy: when the device fails, the tune goes quiet and nothing else changes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "audio/pcm_device.h"
#include "audio/sound_stream.h"
#include "console/ports.h"
#include "process/helper_thread.h"

namespace szamolas {

class AlsaSpeaker final : public Speaker {
public:
    using OpenDevice = std::function<std::unique_ptr<PcmDevice>()>;

    // Starts the sound thread, which opens ALSA's default device at once.
    AlsaSpeaker();
    // Lets the sound still queued play out for a moment, and closes the
    // device when the sound thread can; a thread stuck in the audio library
    // is left behind rather than waited for.
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    // Hands the tone to the sound thread and returns at once.
    void playTone(int hz, Seconds length) override;
    void endSound() override;
    // How long after its time a tone is heard, where the device tells; 0 otherwise.
    Seconds lag() const override;

    struct Shared;

private:
    AlsaSpeaker(OpenDevice open, SoundTiming timing);

    std::shared_ptr<Shared> shared_;
    HelperThread thread_;
};

}  // namespace szamolas
