#include "speaker/alsa_speaker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

#include "speaker/alsa_pcm.h"

namespace szamolas {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Holds the lead and a good piece of a tone; a larger buffer would only make
// the sound lag further behind.
constexpr auto kBufferTime = 250ms;
// How often the sound thread looks again while the device has no room.
constexpr auto kRoomWait = 20ms;
// The most that the end waits for queued sound to be heard.
constexpr auto kDrainTime = 250ms;
// The most that the end waits for the sound thread; past it, the thread is
// stuck in the audio library and is left to the end of the process.
constexpr Seconds kThreadWait{0.5};

struct Tone {
    int hz;
    double seconds;
    SteadyClock::time_point calledAt;
};
struct EndOfSound {};
using Command = std::variant<Tone, EndOfSound>;

}  // namespace

// What the program and the sound thread share. The thread holds its own
// reference, so that a thread left behind never touches freed memory.
struct AlsaSpeaker::Shared {
    std::mutex mutex;
    std::condition_variable wake;  // commands came, or the end
    std::deque<Command> commands;
    bool closing = false;
    std::atomic<double> lag{0};
};

namespace {

// Takes the waiting commands; waits for them only when there is nothing else to do.
bool takeCommands(AlsaSpeaker::Shared& shared, bool wait, std::deque<Command>& into) {
    std::unique_lock lock(shared.mutex);
    if (wait) shared.wake.wait(lock, [&] { return shared.closing || !shared.commands.empty(); });
    into.swap(shared.commands);
    return !shared.closing;
}

void apply(SoundStream& stream, const Command& command) {
    if (const auto* tone = std::get_if<Tone>(&command)) {
        stream.addTone(tone->hz, tone->seconds, tone->calledAt);
    } else {
        stream.endSound();
    }
}

// The sound still queued is heard out, briefly, before the device is closed.
void playOut(SoundStream& stream) {
    stream.endSound();
    const auto until = SteadyClock::now() + kDrainTime;
    while (stream.pump(SteadyClock::now()) && SteadyClock::now() < until) {
        const auto queued = stream.queuedSeconds();
        if (!stream.waitingForRoom() && (!queued || *queued <= 0)) return;
        std::this_thread::sleep_for(kRoomWait);
    }
}

void playUntilClosed(AlsaSpeaker::Shared& shared, PcmDevice& device, SoundTiming timing) {
    SoundStream stream(device, timing);
    std::deque<Command> commands;
    for (;;) {
        const bool open = takeCommands(shared, !stream.waitingForRoom(), commands);
        for (const Command& command : commands) apply(stream, command);
        commands.clear();
        if (!open) break;
        if (!stream.pump(SteadyClock::now())) return;  // given up: closed and silent
        if (const auto lag = stream.lagSeconds()) shared.lag = *lag;
        if (stream.waitingForRoom()) device.waitForRoom(kRoomWait);
    }
    if (!stream.failed()) playOut(stream);
}

// Silent from here on: the commands that still come are only taken away.
void waitForClosing(AlsaSpeaker::Shared& shared) {
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.commands.clear();
        if (shared.closing) return;
        shared.wake.wait(lock);
    }
}

void soundThread(const std::shared_ptr<AlsaSpeaker::Shared>& shared,
                 const AlsaSpeaker::OpenDevice& open, SoundTiming timing) {
    if (std::unique_ptr<PcmDevice> device = open()) {
        playUntilClosed(*shared, *device, timing);
    }
    waitForClosing(*shared);
}

}  // namespace

AlsaSpeaker::AlsaSpeaker()
    : AlsaSpeaker(
          [] {
              const SoundTiming timing;
              return openDefaultPcm(
                  ToneSynth::kDefaultRate, kBufferTime,
                  std::chrono::duration_cast<std::chrono::microseconds>(timing.lead));
          },
          SoundTiming{}) {}

AlsaSpeaker::AlsaSpeaker(OpenDevice open, SoundTiming timing)
    : shared_(std::make_shared<Shared>()),
      thread_([shared = shared_, open = std::move(open), timing](const HelperThread::News&) {
          soundThread(shared, open, timing);
      }) {}

AlsaSpeaker::~AlsaSpeaker() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->wake.notify_all();
    thread_.finish(kThreadWait);
}

void AlsaSpeaker::playTone(int hz, Seconds length) {
    const auto now = SteadyClock::now();
    std::lock_guard lock(shared_->mutex);
    shared_->commands.emplace_back(Tone{hz, length.count(), now});
    shared_->wake.notify_one();
}

void AlsaSpeaker::endSound() {
    std::lock_guard lock(shared_->mutex);
    shared_->commands.emplace_back(EndOfSound{});
    shared_->wake.notify_one();
}

Seconds AlsaSpeaker::lag() const {
    return Seconds(shared_->lag.load());
}

}  // namespace szamolas
