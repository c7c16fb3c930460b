/*
 * Runs real PulseAudio and PipeWire servers on private sockets, records what reaches their sink
 * and measures the recording against the tune's design. Each server offers a null sink named
 * "cap", and its client environments point the program and the recorder at it. The recorder must
 * be running before the tune starts; stopping it yields samples, which checkWholeTune lines up by
 * their first loud sample and checkTuneEnd by their last. Both hand over to check, which locates
 * the rests first and then measures the notes between them. Constructors return only once the
 * server's socket exists, and throw with its log otherwise.
 */
#include "sound_servers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace szamolas::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls every 20 ms. The path is tested before the deadline, so one that is already there succeeds
// even with a timeout of zero.
bool waitForPath(const fs::path& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

using testing::fileText;

using testing::loggedTo;

}  // namespace

// ---------------------------------------------------------------------------

std::vector<std::string> programEnvironment(const fs::path& home,
                                            const std::vector<std::string>& more) {
    std::vector<std::string> env = {"TERM=tmux-256color", "LANG=C.UTF-8", "HOME=" + home.string()};
    // The additions go last and are not merged with the defaults, so a repeated name stays in the
    // list twice.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// ---------------------------------------------------------------------------

PulseServer::PulseServer() : dir_("szamolas_pulse") {
    // The server runs as the user "pulse" and makes its socket here.
    chmod(dir().c_str(), 0777);
    const std::string socket = (dir() / "sock").string();
    std::vector<std::string> argv = {"pulseaudio"};
    // PulseAudio is meant to run as root only in system mode, where it drops to its own user;
    // hence the directory opened to everyone above.
    if (geteuid() == 0) argv.push_back("--system");
    // Without a client the server must stay up, so idle exit is off. -n skips the default script,
    // leaving just the two modules named here. The sink's rate and single channel match what the
    // recorder asks for.
    argv.insert(argv.end(),
                {"--disallow-exit", "--exit-idle-time=-1", "--disable-shm", "--use-pid-file=no",
                 "-n", "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                 "--load=module-null-sink sink_name=cap rate=48000 channels=1"});
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir().string(),
                                          "XDG_RUNTIME_DIR=" + dir().string()};
    server_.emplace(argv, env, loggedTo(dir() / "server.log"));
    // The log is copied into the message before the throw unwinds the members, dir_ among them.
    if (!waitForPath(socket, 10s)) {
        throw std::runtime_error("PulseAudio did not come up:\n" + fileText(dir() / "server.log"));
    }
}

std::vector<std::string> PulseServer::clientEnvironment() const {
    return {"PULSE_SERVER=unix:" + (dir() / "sock").string()};
}

// ---------------------------------------------------------------------------

PipeWireServer::PipeWireServer() : dir_("szamolas_pipewire") {
    // Where the build found the plugin's package, installed or unpacked.
    const fs::path plugin = SZAMOLAS_PIPEWIRE_ALSA;
    // An empty path is refused on its own, since the library's path would then be looked up
    // relative to the working directory.
    if (plugin.empty() ||
        !fs::exists(plugin /
                    "usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so")) {
        throw std::runtime_error("no PipeWire ALSA plugin at \"" + plugin.string() +
                                 "\": configure the build again (it runs scripts/pipewire-alsa)");
    }
    const fs::path run = dir() / "run";
    const fs::path config = dir() / "config";
    fs::create_directories(run);
    // The XDG rules want the runtime directory open to its owner alone.
    chmod(run.c_str(), 0700);
    fs::create_directories(config / "pipewire/pipewire.conf.d");
    fs::create_directories(config / "alsa");
    // A drop-in adds to PipeWire's stock configuration instead of replacing it. The sink is named
    // as in PulseServer, so the recorder's "cap.monitor" fits both servers. The temporary stream
    // closes at the end of the statement, so the file is complete before the session starts.
    std::ofstream(config / "pipewire/pipewire.conf.d/cap.conf")
        << "context.objects = [\n"
           "  { factory = adapter\n"
           "    args = {\n"
           "      factory.name = support.null-audio-sink\n"
           "      node.name = \"cap\"\n"
           "      media.class = \"Audio/Sink\"\n"
           "      audio.rate = 48000\n"
           "      audio.channels = 1\n"
           "      audio.position = [ MONO ]\n"
           "      object.linger = true\n"
           "    }\n"
           "  }\n"
           "]\n";
    const fs::path lib = plugin / "usr/lib/x86_64-linux-gnu/alsa-lib";
    // Full library paths let ALSA load the plugin from a package that was only unpacked, outside
    // ALSA's own plugin directory. The names in angle brackets include the package's own
    // configuration files.
    std::ofstream(config / "alsa/asoundrc")
        << "pcm_type.pipewire { lib \"" << (lib / "libasound_module_pcm_pipewire.so").string()
        << "\" }\n"
        << "ctl_type.pipewire { lib \"" << (lib / "libasound_module_ctl_pipewire.so").string()
        << "\" }\n"
        << "<" << (plugin / "usr/share/alsa/alsa.conf.d/50-pipewire.conf").string() << ">\n"
        << "<" << (plugin / "usr/share/alsa/alsa.conf.d/99-pipewire-default.conf").string()
        << ">\n";
    // The half second lets pipewire make its socket before its two clients look for it. The final
    // wait keeps the shell alive: dbus-run-session takes the bus down when its command ends.
    const std::string script =
        "pipewire & sleep 0.5\n"
        "wireplumber & pipewire-pulse &\n"
        "wait\n";
    session_.emplace(std::vector<std::string>{"dbus-run-session", "--", "sh", "-c", script},
                     std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + dir().string(),
                                              "XDG_RUNTIME_DIR=" + run.string(),
                                              "XDG_CONFIG_HOME=" + config.string()},
                     loggedTo(dir() / "server.log"));
    // The PulseAudio layer's socket comes last; the sink needs WirePlumber too.
    if (!waitForPath(run / "pulse/native", 15s)) {
        throw std::runtime_error("PipeWire did not come up:\n" + fileText(dir() / "server.log"));
    }
    // The socket shows only that the PulseAudio layer listens, and no file tells when the sink is
    // ready, so a fixed second is allowed for it.
    std::this_thread::sleep_for(1s);
}

std::vector<std::string> PipeWireServer::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + (dir() / "run").string(),
            "PULSE_SERVER=unix:" + (dir() / "run/pulse/native").string()};
}

// XDG_CONFIG_HOME leads ALSA to the asoundrc that the constructor wrote.
std::vector<std::string> PipeWireServer::alsaPluginEnvironment() const {
    // ALSA's pulse hook would send the default device to the PulseAudio layer
    // whenever it finds that running, over any asoundrc; it finds nothing here.
    return {"XDG_RUNTIME_DIR=" + (dir() / "run").string(),
            "XDG_CONFIG_HOME=" + (dir() / "config").string(),
            "PULSE_SERVER=unix:" + (dir() / "no-pulseaudio-here").string()};
}

// ---------------------------------------------------------------------------

namespace {

std::vector<std::string> recorderArgv(const fs::path& file, int latencyMs) {
    std::vector<std::string> argv = {"parec",        "--device=cap.monitor", "--format=s16le",
                                     "--rate=48000", "--channels=1",         "--file-format=wav"};
    // With 0 the option is left out and parec uses its own default latency, which is how the
    // slow-starting sink is tested.
    if (latencyMs > 0) argv.push_back("--latency-msec=" + std::to_string(latencyMs));
    argv.push_back(file.string());
    return argv;
}

// The clients' lists carry no PATH. The list is taken by value, so the caller's stays as it was.
std::vector<std::string> withPath(std::vector<std::string> env) {
    env.push_back("PATH=/usr/bin:/bin");
    return env;
}

}  // namespace

// Recording begins with construction; the child's log lies beside the recording.
Recorder::Recorder(const std::vector<std::string>& environment, const fs::path& file, int latencyMs)
    : file_(file),
      child_(recorderArgv(file, latencyMs), withPath(environment),
             loggedTo(file.string() + ".log")) {}

std::vector<std::int16_t> Recorder::stop() {
    // On SIGINT parec closes its file in an orderly way; the samples are read only after that.
    child_.stop(SIGINT);
    return readWavSamples(file_);
}

namespace {

// Little-endian, highest byte first into the sum: 80 BB 00 00 gives 0xBB80, 48000. The cast keeps
// bytes from 0x80 up from being sign-extended. The caller ensures that four bytes are there.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The data chunk's offset and size, or none.
std::optional<std::pair<std::size_t, std::uint32_t>> dataChunk(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    // The first chunk follows the 12 bytes of RIFF, size and WAVE.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = le32(bytes, at + 4);
        if (bytes.compare(at, 4, "data") == 0) return std::pair{at + 8, size};
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

// Gives no samples when there is no data chunk. The format chunk is not read: the caller must know
// that the file holds 16-bit mono, and at what rate.
std::vector<std::int16_t> readWavSamples(const fs::path& file) {
    const std::string bytes = fileText(file);
    const auto chunk = dataChunk(bytes);
    if (!chunk) return {};
    // A recorder cut short may leave a size that the file does not reach.
    const std::size_t available = bytes.size() - chunk->first;
    const std::size_t size = std::min<std::size_t>(available, chunk->second);
    // Halving drops an odd last byte, left when the file was cut within a sample.
    std::vector<std::int16_t> samples(size / 2);
    std::memcpy(samples.data(), bytes.data() + chunk->first, samples.size() * 2);
    return samples;
}

// Stricter than readWavSamples: the sizes in the header must agree with the file, which shows that
// the writer closed it properly. The data chunk must also be the last one.
WavCheck checkWavFile(const fs::path& file) {
    WavCheck check;
    const std::string bytes = fileText(file);
    const auto chunk = dataChunk(bytes);
    if (!chunk) {
        check.why = "no WAV header with a data chunk";
        return check;
    }
    // The RIFF size leaves out its own 8-byte header. Reading it is in bounds, as dataChunk has
    // found at least 12 bytes.
    const std::uint32_t riffSize = le32(bytes, 4);
    const std::size_t data = bytes.size() - chunk->first;
    // Counted from the bytes present, not from the header, as 16-bit mono at 48000 Hz: 960000
    // bytes are 10 s.
    check.seconds = static_cast<double>(data) / 2 / 48000;
    std::ostringstream why;
    if (riffSize != bytes.size() - 8)
        why << "RIFF size " << riffSize << " for a file of " << bytes.size() << "; ";
    if (chunk->second != data)
        why << "data size " << chunk->second << " for " << data << " bytes; ";
    check.why = why.str();
    check.complete = check.why.empty();
    return check;
}

// ---------------------------------------------------------------------------
// The tune's design, held independently of the program's own tables.

namespace {

struct DesignedSound {
    int hz;  // 0: a rest
    double ticks;
};

// 49 notes and 25 rests, 189.075 ticks in all; at the 18.2 ticks a second used in check that is
// about 10.39 s. The shortest rest, 0.1 tick, lasts 5.5 ms.
std::vector<DesignedSound> designedTune() {
    constexpr int C = 264, E = 333, F = 353, G = 395, A = 444;
    auto rising = [](int a, int b, int c) {
        return std::vector<DesignedSound>{{C, 2.6},   {0, 0.125}, {C, 2.6}, {0, 0.125}, {C, 2.6},
                                          {0, 0.125}, {a, 6},     {b, 6},   {c, 5}};
    };
    const std::vector<DesignedSound> falling = {{A, 3}, {G, 3}, {F, 3}, {0, 0.1},
                                                {G, 3}, {F, 3}, {E, 3}, {0, 0.1}};
    const std::vector<DesignedSound> sectionRest = {{0, 0.2}};
    std::vector<DesignedSound> tune;
    auto add = [&](const std::vector<DesignedSound>& part) {
        tune.insert(tune.end(), part.begin(), part.end());
    };
    for (int i = 0; i < 3; ++i) {
        add(rising(F, G, A));
        add(sectionRest);
    }
    add(falling);
    add({{E, 4}, {0, 0.2}});
    for (int i = 0; i < 2; ++i) {
        add(rising(E, F, G));
        add(sectionRest);
    }
    add(falling);
    // Six separate notes of one pitch with no rest between them; the parentheses choose the
    // constructor that takes a count.
    add(std::vector<DesignedSound>(6, {F, 3.6}));
    return tune;
}

constexpr int kLoud = 1000;  // surely inside a note (the notes swing to 8192)
constexpr int kQuiet = 300;  // silence, with room for a recorder's noise
// How far the end of a rest may lie from its expected place, to either side.
constexpr int kAlignSlackMs = 40;
// 256 / 48000 s is 5.33 ms, rounded up.
constexpr int kLostCycleMs = 6;  // a PipeWire graph cycle at this latency: 256 frames

bool quiet(std::int16_t s) {
    // The sample is widened to int first, so -32768 has an absolute value too.
    return std::abs(s) < kQuiet;
}

// The pitch from the median period between rising zero crossings in
// [from, to): one spliced period does not move it.
std::optional<double> pitch(const std::vector<std::int16_t>& x, long from, long to, int rate) {
    // Also catches a range that shifts and margins have turned inside out.
    if (from < 0 || to > static_cast<long>(x.size()) || to - from < 3) return std::nullopt;
    std::vector<double> periods;
    std::optional<double> previous;
    bool low = x[from] < 0;
    for (long i = from + 1; i < to; ++i) {
        // A crossing counts only after a real swing below zero, so noise around zero adds no false
        // periods.
        if (x[i] < -kLoud) low = true;
        if (low && x[i] >= 0 && x[i - 1] < 0) {
            // The crossing is interpolated between two samples: from -300 to 100 it lies 0.75 of
            // the way. Whole samples would be too coarse for a 1 Hz bound: at 444 Hz a period is
            // 108.1 samples, and one of 109 would read as 440.4 Hz.
            const double at = static_cast<double>(i - 1) +
                              static_cast<double>(-x[i - 1]) / static_cast<double>(x[i] - x[i - 1]);
            if (previous) periods.push_back(at - *previous);
            previous = at;
            low = false;
        }
    }
    // Three periods take four crossings; with fewer the note counts as silent.
    if (periods.size() < 3) return std::nullopt;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

// Silent stretches of at least `minimum` samples in [from, to).
int silentRuns(const std::vector<std::int16_t>& x, long from, long to, long minimum) {
    int runs = 0;
    long run = 0;
    for (long i = std::max(0L, from); i < to && i < static_cast<long>(x.size()); ++i) {
        run = quiet(x[i]) ? run + 1 : 0;
        // Equality counts a long run once, as it reaches the minimum, which must be positive. A
        // wave's brief quiet at its zero crossings never adds up, since a loud sample resets the
        // run.
        if (run == minimum) ++runs;
    }
    return runs;
}

// Where a silence of at least `length` samples ends, within `slack` of `near`.
std::optional<long> findRestEnd(const std::vector<std::int16_t>& x, long near, long length,
                                long slack) {
    long run = 0;
    // Starts a rest's length early, so that a rest ending right at the window's edge is still
    // counted in full.
    const long from = std::max(0L, near - slack - length);
    const long to = std::min(static_cast<long>(x.size()), near + slack);
    for (long i = from; i < to; ++i) {
        if (quiet(x[i])) {
            ++run;
        } else {
            // The result is the first loud sample after the rest. Silence that lasts past the
            // window gives none.
            if (run >= length && i >= near - slack) return i;
            run = 0;
        }
    }
    return std::nullopt;
}

// Each rest is looked for near its place, and the notes are measured between
// the rests as found: a recorder that loses a whole cycle of the server now
// and then shifts the rest of the recording, which is not the program's
// fault. A note is measured only where it lies for either shift.
TuneCheck check(const std::vector<std::int16_t>& x, int rate, long startSample,
                double checkFromSeconds, long endSample) {
    // Two passes: the first places every sound and finds the rests, the second judges. A note
    // needs the shift found at a later rest, so one pass would not do.
    TuneCheck result;
    result.found = true;
    const auto ms = [rate](double m) { return static_cast<long>(m * rate / 1000); };
    const std::vector<DesignedSound> tune = designedTune();
    std::vector<long> from(tune.size()), to(tune.size()), shiftAt(tune.size());
    std::vector<bool> checked(tune.size()), restFound(tune.size());
    double t = 0;
    long shift = 0;
    for (std::size_t k = 0; k < tune.size(); ++k) {
        const double seconds = tune[k].ticks / 18.2;
        // Places are rounded from the running time, not summed from rounded lengths, so rounding
        // errors do not pile up.
        from[k] = startSample + std::lround(t * rate);
        to[k] = startSample + std::lround((t + seconds) * rate);
        // Sounds outside the recording are skipped, not counted as faults; a cut recording shows
        // in lower counts of notes and rests checked. The tiny tolerance absorbs floating-point
        // error in the start time.
        checked[k] =
            t >= checkFromSeconds - 1e-9 && from[k] >= 0 && to[k] <= static_cast<long>(x.size());
        if (checked[k] && tune[k].hz == 0) {
            // Aligned on the rest's end, where the next note begins; the
            // recorder may have lost a piece of the rest itself.
            const long length = std::max(ms(2), to[k] - from[k] - ms(kLostCycleMs));
            if (const auto end = findRestEnd(x, to[k] + shift, length, ms(kAlignSlackMs))) {
                // The shift is the whole distance from the design, not a step added to the last
                // one. With the end designed at 10000 and found at 9744 it is -256, and the next
                // search starts from there, so the slack need cover only new losses.
                shift = *end - to[k];
                restFound[k] = true;
            }
        }
        // A rest that is not found keeps the shift of the one before it.
        shiftAt[k] = shift;
        t += seconds;
    }
    result.shiftSeconds = static_cast<double>(shift) / rate;
    const auto fault = [&](const std::string& what) {
        if (result.firstFault.empty()) result.firstFault = what;
    };
    t = 0;
    for (std::size_t k = 0; k < tune.size(); ++k) {
        const double at = t;
        // Advanced before the skip below, so that unchecked sounds still take up their time.
        t += tune[k].ticks / 18.2;
        if (!checked[k]) continue;
        // The shift before this sound, and the one found at the next rest.
        const long before = k > 0 ? shiftAt[k - 1] : shiftAt[k];
        // After the last rest, the tune's last sound is the anchor.
        long after = endSample - (startSample + std::lround(kTuneSeconds * rate));
        for (std::size_t j = k + 1; j < tune.size(); ++j) {
            if (tune[j].hz == 0 && restFound[j]) {
                after = shiftAt[j];
                break;
            }
        }
        if (tune[k].hz == 0) {
            ++result.restsChecked;
            if (!restFound[k]) {
                ++result.restsMissing;
                fault("no rest at " + std::to_string(at) + " s");
            }
            continue;
        }
        // Only the part common to both shifts is measured, less 2 ms at each end. A note designed
        // for 20000 to 26000, with shifts 0 and -256, is measured from 20096 to 25648.
        const long a = from[k] + std::max(before, after) + ms(2);
        const long b = to[k] + std::min(before, after) - ms(2);
        ++result.notesChecked;
        const auto measured = pitch(x, a, b, rate);
        // A note without a measurable pitch gets its whole frequency as error, so it always counts
        // as wrong.
        const double error = measured ? std::abs(*measured - tune[k].hz) : tune[k].hz;
        result.worstPitchError = std::max(result.worstPitchError, error);
        if (error > 1.0) {
            ++result.wrongPitches;
            fault("note " + std::to_string(tune[k].hz) + " Hz at " + std::to_string(at) +
                  " s measured " + (measured ? std::to_string(*measured) : "silent"));
        }
        int gaps = silentRuns(x, a, b, ms(1));
        // Two notes in a row are joined: no silence around the change.
        if (k + 1 < tune.size() && tune[k + 1].hz > 0 && checked[k + 1]) {
            // Covers the change between the notes wherever the two shifts may put it. Before a
            // rest this is left out, as silence belongs there.
            gaps += silentRuns(x, to[k] + std::min(before, after) - ms(2),
                               to[k] + std::max(before, after) + ms(2), ms(1));
        }
        result.gaps += gaps;
        if (gaps > 0) fault("a gap in the note at " + std::to_string(at) + " s");
    }
    return result;
}

struct Extent {
    long first = -1;
    long last = -1;
    long audible = 0;
};

// Here last is the last loud sample itself, so callers add 1 for an end. The audible count leaves
// out quiet samples within the waves too.
Extent soundExtent(const std::vector<std::int16_t>& x) {
    Extent e;
    for (long i = 0; i < static_cast<long>(x.size()); ++i) {
        if (!quiet(x[i])) {
            if (e.first < 0) e.first = i;
            e.last = i;
            ++e.audible;
        }
    }
    return e;
}

}  // namespace

TuneCheck checkWholeTune(const std::vector<std::int16_t>& x, int rate) {
    const Extent e = soundExtent(x);
    // Without a loud sample check never runs, and it is check that sets found.
    if (e.first < 0) return {};
    TuneCheck result = check(x, rate, e.first, 0, e.last + 1);
    result.soundSeconds = static_cast<double>(e.last + 1 - e.first) / rate;
    result.audibleSeconds = static_cast<double>(e.audible) / rate;
    // 2 ms is well below the shortest designed rest, so each rest that was recorded whole counts
    // as one silence.
    result.silences = silentRuns(x, e.first, e.last, rate / 1000 * 2);
    return result;
}

TuneCheck checkTuneEnd(const std::vector<std::int16_t>& x, int rate, double seconds) {
    const Extent e = soundExtent(x);
    if (e.first < 0) return {};
    // Counted back from the last loud sample, because the beginning may be lost. The start may
    // then be negative; check skips the sounds that would lie before the recording.
    const long start = e.last + 1 - std::lround(kTuneSeconds * rate);
    TuneCheck result = check(x, rate, start, kTuneSeconds - seconds, e.last + 1);
    result.soundSeconds = static_cast<double>(e.last + 1 - e.first) / rate;
    result.audibleSeconds = static_cast<double>(e.audible) / rate;
    // Counted over all that was heard of the tune, not just the last seconds that are checked.
    result.silences = silentRuns(x, std::max(start, e.first), e.last, rate / 1000 * 2);
    return result;
}

}  // namespace szamolas::e2e
