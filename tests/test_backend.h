// A console backend for tests: scripted keys, a virtual clock that waits and
// tones advance at once, a queue of random numbers and a recording speaker.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/console.h"
#include "console/ports.h"

namespace szamolas {

// Thrown when the program waits for a key that the script does not have:
// the test has driven it as far as it meant to.
class ScriptExhausted : public std::runtime_error {
public:
    ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

struct RecordedTone {
    int hz;
    Seconds length;
    Seconds startedAt;  // virtual time
};

class TestBackend : public Terminal, public Clock, public RandomSource, public Speaker {
public:
    // Each character of the text is one key press ("\r" is Enter, "\b" Backspace).
    TestBackend& keys(std::string_view text);
    // The keys of the text, then Enter.
    TestBackend& line(std::string_view text);
    TestBackend& key(Key key);
    // The pupil waits this long before the next scripted key.
    TestBackend& idle(Seconds length);
    // Called with the screen when the program waits for a key that the script
    // does not have yet; it may add keys, as a pupil reading the screen would.
    TestBackend& whenWaiting(std::function<void(const Screen&)> pupil);
    // Values that randomUnit returns next, in order; after them a fixed-seed generator.
    TestBackend& randoms(std::vector<float> values);
    // Once the queued values are used up, every random number is this one.
    TestBackend& randomsAfterwards(float value);

    // The virtual clock's reading; it starts at 1000 s.
    Seconds virtualNow() const { return now_; }
    void setTimeOfDay(Seconds sinceMidnight) { timeOfDay_ = sinceMidnight; }
    const std::vector<RecordedTone>& tones() const { return tones_; }
    int randomsTaken() const { return randomsTaken_; }
    size_t pendingScript() const { return script_.size(); }
    // Calls to show(): the screen as it stood at each one.
    const std::vector<Screen>& shownScreens() const { return shown_; }
    void recordShownScreens(bool on) { recordShown_ = on; }

    ConsolePorts ports() { return ConsolePorts{*this, *this, *this, *this}; }

    // Terminal
    void show(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(std::optional<Seconds> timeout) override;
    void pause(Seconds length) override;
    // Clock
    MonotonicTime now() override { return MonotonicTime(now_); }
    Seconds localTimeOfDay() override { return timeOfDay_; }
    // RandomSource
    void seed(std::uint32_t seed) override { seeds_.push_back(seed); }
    float next() override;
    // Speaker
    void playTone(int hz, Seconds length) override;
    void endSound() override { ++soundEnds_; }
    int soundEnds() const { return soundEnds_; }

    bool cursorVisible() const { return cursorVisible_; }
    const std::vector<std::uint32_t>& seeds() const { return seeds_; }

private:
    struct Idle {
        Seconds left;
    };
    void advance(Seconds length);

    std::deque<std::variant<Key, Idle>> script_;
    std::deque<float> randoms_;
    std::mt19937 fallback_{12345};
    std::optional<float> afterwards_;
    Seconds now_{1000};
    Seconds timeOfDay_{8 * 3600};  // a school morning
    std::vector<RecordedTone> tones_;
    std::vector<Screen> shown_;
    Screen lastShown_;
    std::function<void(const Screen&)> pupil_;
    std::vector<std::uint32_t> seeds_;
    bool recordShown_ = false;
    bool cursorVisible_ = false;
    int randomsTaken_ = 0;
    int soundEnds_ = 0;
};

// A console over a test backend, ready for a procedure under test.
struct TestConsole {
    TestBackend backend;
    Console console{backend.ports()};
};

}  // namespace szamolas
