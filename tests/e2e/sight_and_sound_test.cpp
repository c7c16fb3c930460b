// A measurement, not a pass/fail bound: how long after the title changes
// colour its section's first note reaches the sink of a real PulseAudio or
// PipeWire server. The program's own speaker and tune run in this process, so that
// both moments are read on one clock; the sink is recorded with a short
// latency, each piece stamped with the moment it left the sink.
#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "console/console.h"
#include "process/system_ports.h"
#include "sound_servers.h"
#include "speaker/alsa_speaker.h"
#include "tune/start_tune.h"

namespace szamolas::e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr std::size_t kPiece = 480;  // 10 ms

double now() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

// Real waits, no keys; notes when the title's colours change.
class WatchingTerminal final : public Terminal {
public:
    void show(const Screen& screen, bool) override {
        const std::pair<int, int> colours{screen.cell(12, 10).fg, screen.cell(12, 10).bg};
        if (colours != last_) changes.push_back(now());
        last_ = colours;
    }
    std::optional<Key> readKey(std::optional<Seconds> timeout) override {
        pause(timeout.value_or(Seconds::zero()));
        return std::nullopt;
    }
    void pause(Seconds length) override { std::this_thread::sleep_for(length); }
    std::vector<double> changes;

private:
    std::pair<int, int> last_{-1, -1};
};

struct Piece {
    double leftSinkAt;  // its last sample
    std::vector<std::int16_t> samples;
};

class SinkRecorder {
public:
    explicit SinkRecorder(const std::string& server) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kPiece * 2;
        int error = 0;
        pa_ = pa_simple_new(server.c_str(), "measure", PA_STREAM_RECORD, "cap.monitor", "lag",
                            &spec, nullptr, &attr, &error);
        if (!pa_) throw std::runtime_error("cannot record the sink");
        thread_ = std::thread([this] { run(); });
    }
    ~SinkRecorder() {
        stop();
        pa_simple_free(pa_);
    }
    std::vector<Piece> pieces;  // read once the recorder is gone

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        while (!stop_) {
            Piece piece;
            piece.samples.resize(kPiece);
            int error = 0;
            if (pa_simple_read(pa_, piece.samples.data(), kPiece * 2, &error) < 0) return;
            const pa_usec_t latency = pa_simple_get_latency(pa_, &error);
            piece.leftSinkAt = now() - static_cast<double>(latency) / 1e6;
            pieces.push_back(std::move(piece));
        }
    }

    pa_simple* pa_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// When the first note after `after` that follows a section's rest (the only
// silences over 9 ms in the tune) left the sink.
std::optional<double> sectionOnsetAfter(const std::vector<Piece>& pieces, double after) {
    constexpr long kSectionRest = kRate * 9 / 1000;
    long quiet = kSectionRest;  // the tune begins after silence
    for (const Piece& piece : pieces) {
        for (std::size_t i = 0; i < piece.samples.size(); ++i) {
            const double at =
                piece.leftSinkAt - static_cast<double>(piece.samples.size() - 1 - i) / kRate;
            if (std::abs(piece.samples[i]) < 300) {
                ++quiet;
                continue;
            }
            if (quiet >= kSectionRest && at >= after) return at;
            quiet = 0;
        }
    }
    return std::nullopt;
}

// Measures with the program's speaker in this process, whose environment
// `environment` routes ALSA's default; the sink is read at `recorderAddress`.
void measureLag(const std::string& what, const std::string& recorderAddress,
                const std::vector<std::pair<std::string, std::string>>& environment) {
    TempDir home("szamolas_home");
    setenv("HOME", home.path().c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    SinkRecorder recorder(recorderAddress);
    // A short-latency reader pulls the idle sink's look-ahead back.
    std::this_thread::sleep_for(2500ms);
    WatchingTerminal terminal;
    SystemClock clock;
    SystemRandom random;
    Seconds reportedLag{0};
    {
        AlsaSpeaker speaker;
        Console console({terminal, clock, random, speaker});
        std::this_thread::sleep_for(500ms);  // the device opened, as behind the first screen
        playStartTune(console);
        reportedLag = speaker.lag();
    }
    std::this_thread::sleep_for(300ms);
    recorder.stop();
    ASSERT_EQ(terminal.changes.size(), 7u);
    // Each section's first note follows a silence of its own.
    double worst = 0, sum = 0;
    int measured = 0;
    for (std::size_t k = 0; k < terminal.changes.size(); ++k) {
        const auto heard = sectionOnsetAfter(recorder.pieces, terminal.changes[k] - 0.25);
        if (!heard) continue;
        const double lag = *heard - terminal.changes[k];
        std::cout << "[ lag ] " << what << ", section " << k + 1 << ": sound " << lag * 1000
                  << " ms after the colour\n";
        worst = std::max(worst, std::abs(lag));
        sum += lag;
        ++measured;
    }
    ASSERT_EQ(measured, 7) << "sections not heard";
    std::cout << "[ lag ] " << what << ": the speaker reports " << reportedLag.count() * 1000
              << " ms; colour to sound " << sum / measured * 1000 << " ms on average, worst "
              << worst * 1000 << " ms\n";
}

TEST(SightAndSound, LagFromColourChangeToItsSoundOnPulseAudio) {
    PulseServer server;
    const std::string address = "unix:" + (server.dir() / "sock").string();
    measureLag("PulseAudio", address, {{"PULSE_SERVER", address}});
}

TEST(SightAndSound, LagFromColourChangeToItsSoundOnPipeWireAlsaPlugin) {
    PipeWireServer server;
    std::vector<std::pair<std::string, std::string>> environment;
    for (const std::string& variable : server.alsaPluginEnvironment()) {
        const auto equals = variable.find('=');
        environment.emplace_back(variable.substr(0, equals), variable.substr(equals + 1));
    }
    measureLag("PipeWire, ALSA plugin", "unix:" + (server.dir() / "run/pulse/native").string(),
               environment);
}

}  // namespace
}  // namespace szamolas::e2e
