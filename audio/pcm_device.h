// The few things the speaker asks of a playback stream. ALSA provides the
// real one; tests provide devices that are slow, stuck or failing on cue.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace szamolas {

enum class PcmState {
    Prepared,   // ready, waiting for its first samples
    Running,    // playing
    RanDry,     // stopped after it had nothing more to play
    Suspended,  // the machine slept; it may resume
    Broken,     // unusable for good
};

class PcmDevice {
public:
    virtual ~PcmDevice() = default;
    virtual int rate() const = 0;
    virtual PcmState state() = 0;
    // Frames that fit without waiting, or a negative errno.
    virtual long room() = 0;
    // Never waits: frames taken (0 when full) or a negative errno.
    virtual long write(const std::int16_t* samples, std::size_t frames) = 0;
    // Frames queued ahead of the next one written; empty when the device cannot tell.
    virtual std::optional<long> delay() = 0;
    // Throws away what is queued and readies the stream to start afresh.
    virtual bool restart() = 0;
    virtual bool resume() = 0;
    // Blocks until there is room or the timeout passes.
    virtual void waitForRoom(std::chrono::milliseconds timeout) = 0;
};

}  // namespace szamolas
