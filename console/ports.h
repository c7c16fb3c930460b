// The ports through which the console reaches the outside world. The terminal
// backend and the test backend each provide them; the Console above is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/durations.h"
#include "screen/screen.h"

namespace szamolas {

struct Key {
    enum class Kind { Character, Enter, Backspace, Other };
    Kind kind = Kind::Other;
    std::string text;  // UTF-8 of the character, for Kind::Character only

    static Key character(std::string text) { return Key{Kind::Character, std::move(text)}; }
    static Key enter() { return Key{Kind::Enter, {}}; }
    static Key backspace() { return Key{Kind::Backspace, {}}; }
    static Key other() { return Key{Kind::Other, {}}; }
};

// Shows the screen and delivers keys.
class Terminal {
public:
    virtual ~Terminal() = default;
    // Makes the screen visible; the console calls it before every wait.
    virtual void show(const Screen& screen, bool cursorVisible) = 0;
    // The next key, waiting at most timeout (forever when absent).
    // Empty when the time ran out.
    virtual std::optional<Key> readKey(std::optional<Seconds> timeout) = 0;
    // Waits without taking keys: keys typed meanwhile stay queued in order.
    virtual void pause(Seconds length) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The clock that never jumps; pacing and the program's own time of day use it.
    virtual MonotonicTime now() = 0;
    // The machine's local time of day, since midnight; read once when the console starts.
    virtual Seconds localTimeOfDay() = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seed(std::uint32_t seed) = 0;
    // Uniform in [0, 1); never 1.
    virtual float next() = 0;
};

class Speaker {
public:
    virtual ~Speaker() = default;
    // Starts a tone of hz (0: a rest) lasting length, directly after the one
    // before. The console paces the call by its clock, so this may return as
    // soon as the samples are handed over.
    virtual void playTone(int hz, Seconds length) = 0;
    // No tone follows for now: the sound still going may end (and fade out).
    virtual void endSound() {}
    // How long after its start a tone is heard, for speakers that buffer
    // ahead; the screen may wait that long to show what goes with it.
    virtual Seconds lag() const { return Seconds(0); }
};

struct ConsolePorts {
    Terminal& terminal;
    Clock& clock;
    RandomSource& random;
    Speaker& speaker;
};

// Thrown through the program when it has to end early (a signal, the terminal
// gone); the owners of the terminal give it back as the exception unwinds.
class ProgramEnded : public std::runtime_error {
public:
    ProgramEnded(const std::string& why, int exitStatus)
        : std::runtime_error(why), exitStatus_(exitStatus) {}
    int exitStatus() const { return exitStatus_; }

private:
    int exitStatus_;
};

}  // namespace szamolas
