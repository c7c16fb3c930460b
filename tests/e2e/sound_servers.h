// Real sound servers for the end-to-end tests, each started by the test on a
// private socket and folder and ended by its process id; a recorder at the
// server's sink; and the start tune's design to hold a recording against.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace szamolas::e2e {

using testing::Child;
using testing::TempDir;

// The environment of a program in the pane: a private HOME, and whatever a
// server asks for.
std::vector<std::string> programEnvironment(const std::filesystem::path& home,
                                            const std::vector<std::string>& more);

// PulseAudio with one null sink "cap" of 48 kHz mono, on a private socket.
class PulseServer {
public:
    PulseServer();  // throws std::runtime_error when it does not come up
    // What a client needs to reach it.
    std::vector<std::string> clientEnvironment() const;
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<Child> server_;
};

// PipeWire with WirePlumber and its PulseAudio layer inside one private D-Bus
// session, a null sink "cap", and ALSA's default routed to it by a private
// configuration; needs the unpacked pipewire-alsa plugin.
class PipeWireServer {
public:
    PipeWireServer();  // throws std::runtime_error when it does not come up
    // Through the PulseAudio layer, as a recorder or a PulseAudio client.
    std::vector<std::string> clientEnvironment() const;
    // ALSA's default going to PipeWire's own ALSA plugin.
    std::vector<std::string> alsaPluginEnvironment() const;
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::optional<Child> session_;
};

// Records the sink "cap" into a WAV file until stopped, with parec: on
// PipeWire through its PulseAudio layer, since pw-record on a busy machine
// misses whole cycles of the graph (up to 140 ms of a tune here).
class Recorder {
public:
    // latencyMs 0: the recorder's default.
    Recorder(const std::vector<std::string>& environment, const std::filesystem::path& file,
             int latencyMs);
    // Ends it with SIGINT so that it writes its tail, and gives the samples.
    std::vector<std::int16_t> stop();

private:
    std::filesystem::path file_;
    Child child_;
};

std::vector<std::int16_t> readWavSamples(const std::filesystem::path& file);

// A WAV file whose header says what the file holds: the sizes in it match
// the file's, as a writer that was closed leaves it.
struct WavCheck {
    bool complete = false;
    double seconds = 0;
    std::string why;
};
WavCheck checkWavFile(const std::filesystem::path& file);

// The recording held against the tune's design.
struct TuneCheck {
    bool found = false;          // some sound at all
    double soundSeconds = 0;     // first to last sound
    double audibleSeconds = 0;   // sound in all
    double worstPitchError = 0;  // Hz, over the notes checked
    int notesChecked = 0;
    int wrongPitches = 0;  // notes more than 1 Hz off
    int restsChecked = 0;
    int restsMissing = 0;     // designed rests not silent
    int gaps = 0;             // silences where a note should sound
    int silences = 0;         // silent stretches between the first and last sound
    double shiftSeconds = 0;  // how far the last rest was from its place: lost by the recorder
    std::string firstFault;
};

inline constexpr double kTuneSeconds = 189.075 / 18.2;

// From the first sound on, every note and rest of the tune in its place.
TuneCheck checkWholeTune(const std::vector<std::int16_t>& samples, int rate);
// The tune counted back from its last sound: the notes and rests of its last
// `seconds`, for a stream that may have begun late.
TuneCheck checkTuneEnd(const std::vector<std::int16_t>& samples, int rate, double seconds);

}  // namespace szamolas::e2e
