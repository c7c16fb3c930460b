/*
 * Starts a private X server and an xterm running the program in it, then drives both from outside
 * with command-line tools. The constructor goes strictly in order: a temporary directory, Xvfb,
 * the display number read from a pipe, a shell script, and xterm running that script. Later calls
 * depend on the display name and the directory set up there: keys and resizing go through xdotool,
 * while screenshots go through xwd and convert into parsePpm. waitFor repeats screenshots until a
 * predicate accepts one. The logs, the program's pid file and the raw screenshot all live in the
 * directory, which is removed after both children are ended.
 */
#include "xterm_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

namespace szamolas::e2e {

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

constexpr auto kDisplayTimeout = 30s;
// The pause between two screenshots; the time each one takes comes on top of it.
constexpr auto kPollInterval = 150ms;
constexpr auto kEndTimeout = 5s;

// The private display is named by the callers themselves: runX appends DISPLAY, and screenshot
// hands it to xwd as an argument.
std::vector<std::string> inheritedEnvironment() {
    return testing::inheritedEnvironment({"DISPLAY"});
}

// Ends a child of ours: asked first, then forced.
void endChild(pid_t pid) {
    testing::endChild(pid, SIGTERM, kEndTimeout);
}

// The display number that Xvfb writes once it takes connections.
std::string displayNumber(int fd) {
    // Collects until a newline, because a read may bring only part of the number: "12" could still
    // become "123". Gives an empty string on timeout, read error or a closed pipe.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kDisplayTimeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        pollfd ready{fd, POLLIN, 0};
        // Zero is a timeout and a negative value an error such as an interrupting signal; both go
        // back to the top, where the time left is worked out again.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[64];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero bytes means that every write end is closed, so Xvfb has ended without telling a
        // display.
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    if (text.find('\n') == std::string::npos) return "";
    return text.substr(0, text.find('\n'));
}

// Between single quotes the shell takes everything literally except the quote itself, so a word
// holding one is refused rather than escaped.
std::string quoted(const std::string& word) {
    if (word.find('\'') != std::string::npos) {
        throw std::runtime_error("path or argument with a quote: " + word);
    }
    return "'" + word + "'";
}

}  // namespace

Picture parsePpm(std::string ppm) {
    Picture picture;
    size_t at = 0;
    // Gives the next header word, skipping blanks and any number of comments from # to the end of
    // the line. At the end of the data it gives an empty string.
    const auto token = [&] {
        for (;;) {
            while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
            if (at < ppm.size() && ppm[at] == '#') {
                while (at < ppm.size() && ppm[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        return ppm.substr(start, at - start);
    };
    if (token() != "P6") throw std::runtime_error("not a binary PPM screenshot");
    picture.width = std::stoi(token());
    picture.height = std::stoi(token());
    if (token() != "255") throw std::runtime_error("a PPM of more than 8 bits a colour");
    // Exactly one is skipped: a pixel byte may have the value of a blank, and skipping a run of
    // them would shift the whole picture.
    ++at;  // the one blank before the pixels
    // The cast comes first so that the whole product is computed in size_t. A 1280x800 display
    // needs 3072000 bytes.
    const size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    if (picture.width <= 0 || picture.height <= 0 || ppm.size() - at < size) {
        throw std::runtime_error("a short PPM screenshot");
    }
    picture.rgb.assign(ppm.begin() + static_cast<long>(at),
                       ppm.begin() + static_cast<long>(at + size));
    // Moved only after the pixels are copied out, since the copy reads from this string.
    picture.ppm = std::move(ppm);
    return picture;
}

XtermDriver::XtermDriver(const std::string& program, const XtermOptions& options) {
    std::string templ = (fs::temp_directory_path() / "szamolas_xterm_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, hence the string of our own. It stands
    // before the try because there is nothing to clean up yet.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    try {
        // Xvfb picks a free display itself and tells it through descriptor 3.
        int displayPipe[2];
        // Close-on-exec keeps both ends out of other programs started meanwhile; a stray write end
        // there would hide the end of the pipe from displayNumber.
        if (pipe2(displayPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        testing::Streams xvfbStreams = testing::intoFiles({}, dir_ / "xvfb.log");
        xvfbStreams.descriptor3 = displayPipe[1];
        // The black root from -br is what the tests use to find the edge of the xterm window.
        // -noreset keeps the server from resetting when its last client disconnects.
        xvfb_ = testing::spawnChild({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp", "-br", "-noreset"},
                                    inheritedEnvironment(), xvfbStreams);
        // Our copy of the write end must go before reading: with it open, an Xvfb that dies would
        // be noticed only after the full timeout.
        close(displayPipe[1]);
        const std::string number = displayNumber(displayPipe[0]);
        close(displayPipe[0]);
        if (number.empty()) {
            // The log's text goes into the message because the directory holding it is removed
            // below.
            throw std::runtime_error("Xvfb gave no display: " +
                                     testing::fileText(dir_ / "xvfb.log"));
        }
        display_ = ":" + number;

        // In the script the inner shell gets the directory as $1, writes its own pid there, shifts
        // it away and replaces itself with this command by exec. The pid in the file is therefore
        // the program's.
        std::string command = quoted(program);
        for (const std::string& argument : options.arguments) command += " " + quoted(argument);
        // Left unquoted, as these are separate words. env also replaces itself with the program,
        // so the pid written earlier still holds.
        if (options.hideXtermVersion) command = "env -u XTERM_VERSION " + command;
        // The window stays after the program, to be looked at.
        const fs::path script = dir_ / "run.sh";
        // A fatal signal may be sent on purpose: no core files.
        std::ofstream(script) << "ulimit -c 0\n"
                              << "/bin/sh -c 'echo $$ > \"$1/pid\"; shift; exec \"$@\"' pid_writer "
                              << quoted(dir_.string()) << " " << command << "\n"
                              << options.afterwards << "\nexec sleep 86400\n";

        const char* path = std::getenv("PATH");
        // A short list instead of the inherited environment, with HOME in the temporary directory,
        // so that a user's own xterm settings do not change the look.
        std::vector<std::string> environment = {
            "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
            "HOME=" + dir_.string(), "LANG=C.UTF-8", "DISPLAY=" + display_};
        // A TrueType font that scripts/deps installs, no border, no scroll
        // bar: the window is exactly columns x rows cells from the corner.
        xterm_ = testing::spawnChild(
            {"xterm", "-geometry",
             std::to_string(options.columns) + "x" + std::to_string(options.rows) + "+0+0", "-tn",
             "xterm-256color", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bw", "0", "-b", "0", "+sb",
             "-xrm",
             std::string("XTerm*titeInhibit: ") + (options.noAlternateScreen ? "true" : "false"),
             "-e", "/bin/sh", script.string()},
            environment, testing::intoFiles({}, dir_ / "xterm.log"));
        // Without a window manager the keys go to the window under the pointer.
        runX({"xdotool", "mousemove", "200", "200"});
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so its work is
        // repeated here.
        endChild(xterm_);
        endChild(xvfb_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        throw;
    }
}

XtermDriver::~XtermDriver() {
    endChild(xterm_);
    endChild(xvfb_);
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string XtermDriver::runX(std::vector<std::string> argv) {
    std::vector<std::string> environment = inheritedEnvironment();
    environment.push_back("DISPLAY=" + display_);
    const testing::Finished tool = testing::outputOf(argv, environment, dir_ / "x_tools.log");
    if (tool.status != 0) throw std::runtime_error(argv[0] + " failed: " + tool.err);
    return tool.out;
}

void XtermDriver::resize(int columns, int rows) {
    const std::string windows = runX({"xdotool", "search", "--pid", std::to_string(xterm_)});
    // The search prints one window id a line; the first is taken.
    const std::string window = windows.substr(0, windows.find('\n'));
    if (window.empty()) throw std::runtime_error("no xterm window to resize");
    // With --usehints the size counts in the window's own steps, which for xterm are character
    // cells, not pixels.
    runX({"xdotool", "windowsize", "--usehints", window, std::to_string(columns),
          std::to_string(rows)});
}

void XtermDriver::type(std::string_view text) {
    runX({"xdotool", "type", "--delay", "30", std::string(text)});
}

void XtermDriver::press(std::string_view key) {
    runX({"xdotool", "key", std::string(key)});
}

std::optional<pid_t> XtermDriver::programPid(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::string text = testing::fileText(dir_ / "pid");
        // The newline is written last, so its presence shows that the number is complete and not
        // half written.
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

Picture XtermDriver::screenshot() {
    std::vector<std::string> environment = inheritedEnvironment();
    // Each tool's failure, not only the last one's, fails the screenshot.
    testing::Finished shot = testing::outputOf({"/bin/sh", "-c",
                                                "xwd -root -silent -display \"$1\" > "
                                                "\"$2/shot.xwd\" && convert \"$2/shot.xwd\" ppm:-",
                                                "screenshot", display_, dir_.string()},
                                               environment, dir_ / "screenshot.log");
    if (shot.status != 0) throw std::runtime_error("no screenshot: " + shot.err);
    // Kept for every picture, including those that waitFor's predicate rejects, so that a failed
    // wait can still show what was on the screen.
    last_ = parsePpm(std::move(shot.out));
    return last_;
}

std::optional<Picture> XtermDriver::waitFor(const Predicate& ready,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Picture picture = screenshot();
        if (ready(picture)) return picture;
        // The deadline is checked after the predicate, so at least one screenshot is judged even
        // with a timeout of zero, and the call may overrun by the time of one screenshot.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace szamolas::e2e
