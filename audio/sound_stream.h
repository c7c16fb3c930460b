// The speaker's timeline on a playback stream: tones are written as the
// device makes room, each at the time the caller gave it, and the device is
// judged by whether it keeps playing, not by single waits. It never blocks;
// the sound thread calls it and does the waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "audio/frame_tally.h"
#include "audio/pcm_device.h"
#include "audio/tone_synth.h"

namespace szamolas {

struct SoundTiming {
    using Seconds = std::chrono::duration<double>;
    // Silence queued in front of a new stream: the margin for the caller
    // waking late with the next tone.
    Seconds lead{0.1};
    // Sound that could not be written this long after its time is dropped,
    // so that the notes after it come on time.
    Seconds dropAfter{0.2};
    // A new stream may take this long to start playing (a suspended or
    // idle sound server).
    Seconds startPatience{5.0};
    // A stream that has played and then stops for this long is dead.
    Seconds stallPatience{2.0};
    // Tones called this close after the previous one's end continue it.
    Seconds joinSlack{0.5};
    int errorsInARow = 5;
};

class SoundStream {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit SoundStream(PcmDevice& device, SoundTiming timing = {});

    // A tone (or, for an inaudible hz, a rest) that the caller starts at calledAt.
    void addTone(int hz, double seconds, Time calledAt);
    // No tone follows for now: the sound still going fades out.
    void endSound();
    // Writes what there is room for, drops what has become too late, and
    // checks that the device is moving. False once the device is given up.
    bool pump(Time now);
    // Samples are waiting for room in the device.
    bool waitingForRoom() const { return !pending_.empty() || !out_.empty(); }
    bool failed() const { return failed_; }
    // How long after its time the latest tone's first sample is heard, where
    // the device tells its delay.
    std::optional<double> lagSeconds() const { return lag_; }
    // Seconds of sound still queued in the device, when it tells.
    std::optional<double> queuedSeconds();

private:
    struct Pending {
        int hz;
        Time start;   // when its first frame is due
        long frames;  // its length on the timeline
        long done = 0;
    };

    void startStream(Time now);
    void dropLate(Time now);
    void breakSound();
    void fill(long room);
    bool writeOut(Time now);
    void checkProgress(Time now);
    void deviceError(long error);
    void giveUp() { failed_ = true; }
    Time dueOf(const Pending& tone) const;

    PcmDevice& device_;
    SoundTiming timing_;
    ToneSynth synth_;
    std::deque<Pending> pending_;
    std::vector<std::int16_t> out_;  // generated, not yet taken by the device
    std::vector<std::int16_t> scratch_;
    std::optional<Time> outDue_;        // when out_'s first sample was due; none for the lead
    std::optional<Time> firstToneDue_;  // a tone starts in out_, at firstToneIndex_
    std::size_t firstToneIndex_ = 0;
    Time timelineEnd_{};   // where the last tone added ends
    FrameTally timeline_;  // frames for the tones' lengths
    bool needStart_ = true;
    bool failed_ = false;
    int errorsInARow_ = 0;
    long long written_ = 0;  // frames taken by the device since its start
    long long played_ = 0;   // the most it has been seen to have played
    bool moved_ = false;     // it played something since its start
    Time lastProgress_{};
    std::optional<double> lag_;
};

}  // namespace szamolas
