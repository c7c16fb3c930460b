/*
 * Opens an ALSA playback device, configures it and wraps it as a PcmDevice. openDefaultPcm opens
 * the handle, installs the hardware and then the software parameters, and hands the handle to
 * AlsaPcm, which turns ALSA's states and error codes into the interface's terms. Smart pointers
 * own the handle and both parameter blocks, so each early return releases them.
 */
#include "speaker/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cmath>

namespace szamolas {

namespace {

// ALSA reports its troubles on stderr, which is the pupil's screen.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Dropping first discards the queued frames, so closing does not wait for them to play. Sound that
// must be heard has to be played out before the device object is destroyed.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

class AlsaPcm final : public PcmDevice {
public:
    AlsaPcm(PcmHandle pcm, int rate) : pcm_(std::move(pcm)), rate_(rate) {}

    int rate() const override { return rate_; }

    PcmState state() override {
        switch (snd_pcm_state(pcm_.get())) {
            case SND_PCM_STATE_PREPARED:
                return PcmState::Prepared;
            case SND_PCM_STATE_RUNNING:
            case SND_PCM_STATE_DRAINING:
                return PcmState::Running;
            case SND_PCM_STATE_XRUN:
            // SETUP is grouped with an underrun because both need snd_pcm_prepare before the next
            // write, which restart() supplies.
            case SND_PCM_STATE_SETUP:
                return PcmState::RanDry;
            case SND_PCM_STATE_SUSPENDED:
                return PcmState::Suspended;
            default:
                return PcmState::Broken;
        }
    }

    // A negative result is ALSA's error code, passed on unchanged.
    long room() override { return snd_pcm_avail_update(pcm_.get()); }

    long write(const std::int16_t* samples, std::size_t frames) override {
        const snd_pcm_sframes_t taken = snd_pcm_writei(pcm_.get(), samples, frames);
        // A full buffer is no failure in non-blocking mode, so it reads as zero frames taken;
        // other negative codes reach the caller.
        return taken == -EAGAIN ? 0 : taken;
    }

    std::optional<long> delay() override {
        snd_pcm_sframes_t frames = 0;
        // No value means the delay is unknown, which a caller can tell apart from a delay of zero.
        if (snd_pcm_delay(pcm_.get(), &frames) < 0) return std::nullopt;
        return frames;
    }

    bool restart() override {
        // Stops the stream and throws away what is queued, so that prepare starts from an empty
        // buffer.
        snd_pcm_drop(pcm_.get());
        return snd_pcm_prepare(pcm_.get()) == 0;
    }

    bool resume() override { return snd_pcm_resume(pcm_.get()) == 0; }

    void waitForRoom(std::chrono::milliseconds timeout) override {
        snd_pcm_wait(pcm_.get(), static_cast<int>(timeout.count()));
    }

private:
    PcmHandle pcm_;
    int rate_;
};

bool setHardware(snd_pcm_t* pcm, unsigned rate, std::chrono::microseconds bufferTime) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (snd_pcm_hw_params_malloc(&raw) < 0) return false;
    const HwParams params(raw);
    unsigned wantedRate = rate;
    auto bufferMicroseconds = static_cast<unsigned>(bufferTime.count());
    // A quarter of the buffer per period: room comes back in small steps.
    unsigned periodMicroseconds = bufferMicroseconds / 4;
    int dir = 0;
    // The first call loads every configuration the device offers and each later one narrows it;
    // the last installs the result. Rate, format and channel count must match exactly, while the
    // buffer and period times may settle nearby. The chain stops at the first refusal.
    return snd_pcm_hw_params_any(pcm, raw) >= 0 &&
           snd_pcm_hw_params_set_rate_resample(pcm, raw, 1) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, raw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, raw, SND_PCM_FORMAT_S16) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, raw, 1) >= 0 &&
           snd_pcm_hw_params_set_rate(pcm, raw, wantedRate, 0) >= 0 &&
           snd_pcm_hw_params_set_buffer_time_near(pcm, raw, &bufferMicroseconds, &dir) >= 0 &&
           snd_pcm_hw_params_set_period_time_near(pcm, raw, &periodMicroseconds, &dir) >= 0 &&
           snd_pcm_hw_params(pcm, raw) >= 0;
}

// Needs the hardware parameters installed, since the buffer size is read back from the device. The
// start threshold is held to half of that: with 11025 frames, at most 5512 must be queued before
// playback starts. A buffer under 2 frames is refused, as its half would be 0.
bool setSoftware(snd_pcm_t* pcm, snd_pcm_uframes_t startFrames) {
    snd_pcm_sw_params_t* raw = nullptr;
    if (snd_pcm_sw_params_malloc(&raw) < 0) return false;
    const SwParams params(raw);
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    if (snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0 || bufferFrames < 2) {
        return false;
    }
    // Playback starts once the lead is queued, not when the buffer is full,
    // so that the sound keeps step with the caller's clock.
    if (startFrames > bufferFrames / 2) startFrames = bufferFrames / 2;
    return snd_pcm_sw_params_current(pcm, raw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm, raw, startFrames) >= 0 &&
           snd_pcm_sw_params(pcm, raw) >= 0;
}

}  // namespace

std::unique_ptr<PcmDevice> openDefaultPcm(int rate, std::chrono::microseconds bufferTime,
                                          std::chrono::microseconds startAfter) {
    // Set before opening, so that messages from a failed open are silenced too. The handler
    // applies to the whole process, not just this device.
    snd_lib_error_set_handler(ignoreAlsaError);
    snd_pcm_t* raw = nullptr;
    // Non-blocking, so that a full buffer returns at once; the waits go
    // through snd_pcm_wait with a timeout instead.
    if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return nullptr;
    }
    // From here the handle is owned, and a failed setup below closes it on return.
    PcmHandle pcm(raw);
    // Microseconds to frames: 100000 at a rate of 44100 gives 4410. A result of 0 is raised to 1
    // below, so playback then starts with the first frame written.
    const auto startFrames = static_cast<snd_pcm_uframes_t>(
        std::lround(static_cast<double>(startAfter.count()) * rate / 1e6));
    if (!setHardware(raw, static_cast<unsigned>(rate), bufferTime) ||
        !setSoftware(raw, startFrames < 1 ? 1 : startFrames)) {
        return nullptr;
    }
    return std::make_unique<AlsaPcm>(std::move(pcm), rate);
}

}  // namespace szamolas
