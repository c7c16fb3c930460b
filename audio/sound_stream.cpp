/*
 * Feeds tones to a playback device and keeps them close to the time they are due. addTone and
 * endSound only append to pending_; pump, called again and again with the current time, makes
 * samples from it into out_ and writes what the device takes. A stream that ran dry, or an error
 * that needs it, sets needStart_, and pump then starts the stream over when there is a tone to
 * play. Repeated errors or a lasting standstill end in giveUp.
 */
#include "audio/sound_stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace szamolas {

namespace {

// Marks the place in the queue where the sound ends for now.
constexpr int kEndOfSound = -1;

std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

double secondsBetween(SoundStream::Time from, SoundStream::Time to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

SoundStream::SoundStream(PcmDevice& device, SoundTiming timing)
    : device_(device), timing_(timing), synth_(device.rate()), timeline_(device.rate()) {}

// When the next frame not yet made is due. With 4800 frames done at a rate of 48000, that is 0.1 s
// after the tone's start.
SoundStream::Time SoundStream::dueOf(const Pending& tone) const {
    return tone.start + toDuration(static_cast<double>(tone.done) / device_.rate());
}

void SoundStream::addTone(int hz, double seconds, Time calledAt) {
    // Lengths that are not finite or are negative must not reach timeline_, whose running
    // remainder they would spoil.
    if (!std::isfinite(seconds) || seconds < 0) return;
    seconds = std::min(seconds, ToneSynth::kMaxSeconds);
    // The caller keeps one timeline through late wake-ups; so does the sound.
    const bool joined = timelineEnd_ != Time{} &&
                        secondsBetween(timelineEnd_, calledAt) < timing_.joinSlack.count();
    // A call within the slack after the last tone's end, or before that end, continues from the
    // end. With a slack of 0.1 s, a call 0.03 s late leaves no gap; one 0.5 s late starts a new
    // timeline at its own time.
    const Time start = joined ? timelineEnd_ : calledAt;
    if (!joined) timeline_.reset();
    const std::size_t frames = timeline_.take(seconds);
    timelineEnd_ = start + toDuration(seconds);
    // Too short for a whole frame: the timeline has still moved on, and the fraction stays owed to
    // a later tone.
    if (frames == 0) return;
    // A pitch the synth cannot sound is queued as 0, a rest, so the tones after it keep their
    // times.
    pending_.push_back({synth_.audible(hz) ? hz : 0, start, static_cast<long>(frames)});
}

void SoundStream::endSound() {
    // A second mark right after the first would add nothing.
    if (!pending_.empty() && pending_.back().hz == kEndOfSound) return;
    pending_.push_back({kEndOfSound, timelineEnd_, 0});
}

bool SoundStream::pump(Time now) {
    if (failed_) return false;
    // With nothing to send, the device's state is not looked at, so a stream that ran dry between
    // sounds is left alone until there is something to play.
    if (pending_.empty() && out_.empty()) {
        checkProgress(now);
        return !failed_;
    }
    switch (device_.state()) {
        case PcmState::Broken:
            giveUp();
            return false;
        case PcmState::Suspended:
            if (!device_.resume()) needStart_ = true;
            break;
        case PcmState::RanDry:
            needStart_ = true;
            break;
        case PcmState::Prepared:
        case PcmState::Running:
            break;
    }
    if (needStart_) {
        // Silence needs no stream: a stopped one stays stopped over a rest.
        while (!pending_.empty() && pending_.front().hz <= 0) pending_.pop_front();
        if (pending_.empty()) return true;
        startStream(now);
        if (failed_) return false;
    }
    dropLate(now);
    const long room = device_.room();
    if (room < 0) {
        deviceError(room);
    } else {
        fill(room);
        writeOut(now);
    }
    checkProgress(now);
    return !failed_;
}

void SoundStream::startStream(Time now) {
    // What was made and not yet taken goes after the lead; a new stream
    // starts a new sound.
    synth_.reset();
    if (!device_.restart()) {
        deviceError(-EIO);
        return;
    }
    needStart_ = false;
    // The counts belong to one run of the stream. Clearing moved_ also brings back startPatience
    // in checkProgress until the first frame has played.
    written_ = 0;
    played_ = 0;
    moved_ = false;
    lastProgress_ = now;
    // Silence to go ahead of the sound, one sample to a frame: a lead of 0.05 s at 48000 is 2400
    // zeros. What the device takes of it counts in written_, as the device's delay includes it
    // too.
    scratch_.assign(static_cast<std::size_t>(std::lround(timing_.lead.count() * device_.rate())),
                    0);
    const long taken = device_.write(scratch_.data(), scratch_.size());
    if (taken > 0) written_ += taken;
}

// Throws away samples made but not yet written, with the times that describe them. Tones in
// pending_ stay.
void SoundStream::breakSound() {
    synth_.reset();
    out_.clear();
    outDue_.reset();
    firstToneDue_.reset();
}

void SoundStream::dropLate(Time now) {
    const double limit = timing_.dropAfter.count();
    if (outDue_ && secondsBetween(*outDue_, now) > limit) breakSound();
    while (!pending_.empty() && pending_.front().hz != kEndOfSound) {
        Pending& tone = pending_.front();
        const double late = secondsBetween(dueOf(tone), now);
        if (late <= limit) break;
        // The device did not take this part in time: it is dropped, so that
        // what comes next is heard when it is due.
        const long lateFrames = static_cast<long>(std::ceil(late * device_.rate()));
        // Example at 48000: a tone 0.3 s late loses 14400 frames. If it had only 4800 left it goes
        // entirely, and the next tone is judged by its own time; if it had 24000 left, the rest is
        // due now.
        tone.done += std::min(tone.frames - tone.done, lateFrames);
        synth_.reset();
        if (tone.done < tone.frames) break;
        pending_.pop_front();
    }
}

void SoundStream::fill(long room) {
    while (!pending_.empty() && static_cast<long>(out_.size()) < room) {
        Pending& tone = pending_.front();
        if (tone.hz == kEndOfSound) {
            synth_.finish(out_);
            pending_.pop_front();
            continue;
        }
        const long frames =
            std::min(tone.frames - tone.done, room - static_cast<long>(out_.size()));
        // outDue_ belongs to the first sample in out_, so it is set only while out_ is empty, and
        // before tone.done moves on.
        if (out_.empty()) outDue_ = dueOf(tone);
        // Notes where the tone's first sample lies in out_, for writeOut to measure the lag. Rests
        // are not noted.
        if (tone.done == 0 && tone.hz > 0) {
            firstToneIndex_ = out_.size();
            firstToneDue_ = tone.start;
        }
        scratch_.clear();
        synth_.appendSamples(tone.hz, static_cast<std::size_t>(frames), scratch_);
        out_.insert(out_.end(), scratch_.begin(), scratch_.end());
        tone.done += frames;
        if (tone.done >= tone.frames) pending_.pop_front();
    }
}

bool SoundStream::writeOut(Time now) {
    if (out_.empty()) return true;
    // Asked before the write, so that the frames about to be written are not counted in it.
    const std::optional<long> queued = device_.delay();
    const long taken = device_.write(out_.data(), out_.size());
    if (taken < 0) {
        deviceError(taken);
        return false;
    }
    if (taken == 0) return true;
    errorsInARow_ = 0;
    written_ += taken;
    const auto count = static_cast<std::size_t>(taken);
    if (firstToneDue_) {
        if (firstToneIndex_ < count) {
            if (queued) {
                // The tone is heard after what was queued and what precedes it in out_: 2400 and
                // 480 frames at 48000 make 0.06 s. If now is 0.01 s past the due time, the lag is
                // 0.07 s.
                const double heardIn =
                    static_cast<double>(*queued + static_cast<long>(firstToneIndex_)) /
                    device_.rate();
                lag_ = secondsBetween(*firstToneDue_, now) + heardIn;
            }
            firstToneDue_.reset();
        } else {
            // The tone's first sample is still waiting, and moves forward with the rest: after
            // 1000 frames taken, index 1500 becomes 500.
            firstToneIndex_ -= count;
        }
    }
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(count));
    if (out_.empty()) {
        outDue_.reset();
    } else if (outDue_) {
        *outDue_ += toDuration(static_cast<double>(taken) / device_.rate());
    }
    return true;
}

// Watches the number of frames played: 5000 written with 2000 still queued means 3000. If it does
// not grow while there is something to play, the patience runs out and the stream is given up.
void SoundStream::checkProgress(Time now) {
    if (needStart_) return;
    const std::optional<long> queued = device_.delay();
    // Without a delay, frames taken are the only sign of life.
    const long long played = queued ? written_ - *queued : written_;
    if (played > played_) {
        played_ = played;
        moved_ = moved_ || played_ > 0;
        lastProgress_ = now;
        return;
    }
    const bool soundQueued = queued ? *queued > 0 : false;
    if (!soundQueued && pending_.empty() && out_.empty()) {
        lastProgress_ = now;  // nothing to play: standing still is fine
        return;
    }
    const auto patience = moved_ ? timing_.stallPatience : timing_.startPatience;
    if (secondsBetween(lastProgress_, now) > patience.count()) giveUp();
}

void SoundStream::deviceError(long error) {
    // The count goes back to zero only when writeOut gets frames taken, so failures of restart,
    // room and write add up together.
    if (++errorsInARow_ >= timing_.errorsInARow) {
        giveUp();
        return;
    }
    // An underrun, a suspend that will not resume or anything worse: start
    // the stream over; if it cannot be, the errors add up to giving up.
    if (error == -ESTRPIPE && device_.resume()) return;
    // The restart itself is left to a later pump, which does it once a tone is waiting.
    needStart_ = true;
}

std::optional<double> SoundStream::queuedSeconds() {
    if (failed_ || needStart_) return std::nullopt;
    const std::optional<long> queued = device_.delay();
    if (!queued) return std::nullopt;
    // A negative delay counts as nothing queued. Zero thus differs from the empty result, which
    // means that the length is not known or the stream is not in use.
    return static_cast<double>(std::max(0L, *queued)) / device_.rate();
}

}  // namespace szamolas
