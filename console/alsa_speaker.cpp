#include "console/alsa_speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

namespace szamolas {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Silence kept queued in front of a tune. The caller starts each tone when
// the previous one ends by its clock, so this is the margin for waking late.
constexpr double kLeadSeconds = 0.05;
// Holds the lead and a good piece of a tone; a larger buffer would only make
// the sound lag further behind when the device runs slow.
constexpr unsigned kBufferMicroseconds = 200000;
// A healthy device makes room every period, a quarter of the buffer; no room
// for this long means it is stuck.
constexpr int kWaitMilliseconds = 150;
constexpr int kMaxFailuresInARow = 3;
// Tones are made in pieces of this length, so a long one needs no big buffer.
constexpr double kPieceSeconds = 0.1;
// A working device takes a tone's last samples before the tone is over, since
// its buffer holds more than the lead; when handing a tone over takes this
// much longer than the tone itself, the device does not keep up.
constexpr double kWriteSlackSeconds = 0.1;
// The most that closing waits for queued sound to finish.
constexpr double kDrainSeconds = 0.25;

// ALSA reports its troubles on stderr, which is the pupil's screen.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

SteadyClock::duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

AlsaSpeaker::AlsaSpeaker() = default;

AlsaSpeaker::~AlsaSpeaker() {
    if (!pcm_) return;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
        // The sound still going ends with its fade rather than a click; one
        // try is enough, as there is room unless the device is stuck.
        samples_.clear();
        synth_.finish(samples_);
        if (!samples_.empty()) snd_pcm_writei(pcm_, samples_.data(), samples_.size());
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) == 0 && delay > 0) {
            const double queued = static_cast<double>(delay) / synth_.sampleRate();
            std::this_thread::sleep_for(secondsDuration(std::min(queued, kDrainSeconds)));
        }
    }
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

void AlsaSpeaker::playTone(int hz, Seconds length) {
    double seconds = length.count();
    if (silent_ || !std::isfinite(seconds) || seconds < 0) return;
    if (!pcm_ && !open()) {
        giveUp();
        return;
    }
    seconds = std::min(seconds, ToneSynth::kMaxSeconds);
    const Deadline deadline = SteadyClock::now() + secondsDuration(seconds + kWriteSlackSeconds);

    // After a quiet spell the stream has run dry and stopped, which is
    // expected: it starts again, and the new sound begins afresh rather than
    // as a continuation. A rest needs no stream, so it leaves a dry one
    // stopped. Only the state tells: the null and file devices take samples
    // at once and look empty while they run.
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) {
        if (!synth_.audible(hz)) {
            synth_.reset();
            return;
        }
        if (!restart(deadline)) return;
    }

    double remaining = seconds;
    do {
        const double piece = std::min(remaining, kPieceSeconds);
        remaining -= piece;
        samples_.clear();
        synth_.append(hz, piece, samples_);
        if (!write(samples_.data(), samples_.size(), deadline)) return;
    } while (remaining > 0);
}

void AlsaSpeaker::endSound() {
    if (!pcm_ || silent_ || synth_.heldSamples() == 0) return;
    samples_.clear();
    synth_.finish(samples_);
    // One try: the buffer has room unless the device is stuck, and then the
    // stream simply runs dry.
    if (!samples_.empty()) snd_pcm_writei(pcm_, samples_.data(), samples_.size());
}

bool AlsaSpeaker::open() {
    snd_lib_error_set_handler(ignoreAlsaError);
    // Non-blocking, so that neither a busy device nor a full buffer can hold
    // the program; waits go through snd_pcm_wait with a timeout instead.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    const auto rate = static_cast<unsigned>(synth_.sampleRate());
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                           kBufferMicroseconds) < 0) {
        return false;
    }
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    if (snd_pcm_get_params(pcm_, &bufferFrames, &periodFrames) < 0 || bufferFrames < 2) {
        return false;
    }
    bufferFrames_ = bufferFrames;
    const auto wantedLead = static_cast<std::size_t>(std::lround(kLeadSeconds * rate));
    leadFrames_ = std::clamp<std::size_t>(wantedLead, 1, bufferFrames_ / 2);

    // Playback starts as soon as the lead is queued, not when the buffer is
    // full, so the sound keeps step with the caller's clock.
    snd_pcm_sw_params_t* swParams = nullptr;
    if (snd_pcm_sw_params_malloc(&swParams) < 0) return false;
    int err = snd_pcm_sw_params_current(pcm_, swParams);
    if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(pcm_, swParams, leadFrames_);
    if (err >= 0) err = snd_pcm_sw_params(pcm_, swParams);
    snd_pcm_sw_params_free(swParams);
    silence_.assign(leadFrames_, 0);
    return err >= 0;
}

void AlsaSpeaker::giveUp() {
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    silent_ = true;
}

bool AlsaSpeaker::restart(Deadline deadline) {
    synth_.reset();
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) {
        snd_pcm_drop(pcm_);
        if (snd_pcm_prepare(pcm_) < 0) {
            tolerateFailure();
            return false;
        }
    }
    return write(silence_.data(), silence_.size(), deadline);
}

bool AlsaSpeaker::write(const std::int16_t* samples, std::size_t count, Deadline deadline) {
    std::size_t done = 0;
    while (done < count) {
        if (SteadyClock::now() > deadline) {
            giveUp();
            return false;
        }
        snd_pcm_sframes_t result = snd_pcm_writei(pcm_, samples + done, count - done);
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            failuresInARow_ = 0;
            continue;
        }
        if (result == 0 || result == -EAGAIN) {
            // The buffer is full: wait until the device has played some of it.
            const int ready = snd_pcm_wait(pcm_, kWaitMilliseconds);
            if (ready > 0) continue;
            if (ready == 0) {
                if (!tolerateFailure()) return false;
                // A stream that somehow never started would never make room.
                if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
                continue;
            }
            result = ready;
        }
        if (result == -EINTR) continue;
        if (!recover(result, deadline)) return false;
    }
    return true;
}

bool AlsaSpeaker::recover(long error, Deadline deadline) {
    if (!tolerateFailure()) return false;
    // snd_pcm_recover would retry a suspended device without bound, so the
    // steps are taken here: one attempt to resume, else start over.
    if (error == -ESTRPIPE && snd_pcm_resume(pcm_) == 0) return true;
    if (snd_pcm_prepare(pcm_) < 0) return false;
    // The stream restarts with its lead, or it would run dry again at once.
    return write(silence_.data(), silence_.size(), deadline);
}

bool AlsaSpeaker::tolerateFailure() {
    if (++failuresInARow_ < kMaxFailuresInARow) return true;
    giveUp();
    return false;
}

}  // namespace szamolas
