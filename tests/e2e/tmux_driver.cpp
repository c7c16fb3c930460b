/*
 * Runs a program inside a private tmux server and turns what its pane shows into cells that tests
 * can check. The constructor writes a shell script into a fresh temporary folder and starts the
 * server on it; small files appearing in that folder tell the polling methods about the program's
 * pid, its end and the terminal modes. A capture joins the pane's text with one line of pane
 * information, and the parser undoes the centring and turns terminal colours into text-mode
 * numbers. Every tmux command goes through one helper that uses the driver's socket name and
 * folder, so both must be set before the first command.
 */
#include "tmux_driver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "palette_reading.h"

namespace szamolas::e2e {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSession = "pupil";
// Each look starts a tmux client; ten a second keep a small machine free
// for the program while still seeing every screen in time.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kAfterEnd = std::chrono::seconds(1);

// ---------------------------------------------------------------------------
// Running tmux

void append(std::vector<std::string>& words, std::initializer_list<std::string> more) {
    words.insert(words.end(), more.begin(), more.end());
}

// The pid separates test processes running at once, the counter separates drivers within one
// process, and the random part covers a pid that the system uses again. The hex format is set
// after the counter and so affects the random part alone.
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    std::random_device random;
    std::ostringstream name;
    name << "szamolas-e2e-" << getpid() << '-' << counter++ << '-' << std::hex << random();
    return name.str();
}

// The shell in the pane. Ctrl-C and Ctrl-\ reach the whole foreground process
// group: a trap with a command keeps this shell alive to record what
// happened, and, unlike an ignored signal, is not inherited, so the program
// gets the signal as it would from an interactive shell.
std::string wrapperScript(const fs::path& dir, const std::string& program,
                          const SessionOptions& options) {
    // The folder is in this list only so that the quote check covers it; it reaches the command as
    // "$d". Word 1 is the launcher, and the program and its arguments follow from word 2. With no
    // memory limit and one argument x the command becomes 'launcher' "$d" 0 'program' 'x'.
    std::vector<std::string> words = {dir.string(), std::string(SZAMOLAS_LAUNCHER), program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::string command;
    for (size_t i = 0; i < words.size(); ++i) {
        // Within single quotes the shell takes every character literally except the quote itself,
        // which would end the word early and let the rest be read as shell code.
        if (words[i].find('\'') != std::string::npos) {
            throw std::runtime_error("path or argument with a quote: " + words[i]);
        }
        if (i == 1)
            command += "'" + words[i] + "' \"$d\" " + std::to_string(options.memoryLimitKiB);
        if (i > 1) command += " '" + words[i] + "'";
    }
    // The order of the script matters. $? has to be saved directly after the command, since the
    // next stty would replace it, and the status file is written last, so once it is there
    // stty_after is complete too.
    return "d='" + dir.string() +
           "'\n"
           "stty -g > \"$d/stty_before\"\n"
           "trap 'true' INT QUIT\n"
           // Fatal signals are sent on purpose: no core files.
           "ulimit -c 0\n" +
           command +
           "\n"
           "status=$?\n"
           "stty -g > \"$d/stty_after\"\n"
           "echo \"$status\" > \"$d/status\"\n"
           // Staying on keeps the pane as the program left it: tmux would
           // write over a pane whose command ended.
           "exec sleep 86400\n";
}

// A sanitized program reports into files of the test's own folder, which
// the driver reads when it ends; the test's own options are kept.
constexpr const char* kSanitizerLog = "sanitizer";

std::vector<std::string> sanitizerEnvironment(const fs::path& dir) {
    std::vector<std::string> variables;
    // Options in these variables are separated by colons. An unset or empty variable yields just
    // log_path=..., without a leading colon.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* own = std::getenv(name);
        std::string value = own != nullptr && *own != '\0' ? std::string(own) + ":" : "";
        value += "log_path=" + (dir / kSanitizerLog).string();
        variables.push_back(std::string(name) + "=" + value);
    }
    return variables;
}

// ---------------------------------------------------------------------------
// Reading the capture

struct TerminalColor {
    enum class Kind { Default, Indexed, Rgb } kind = Kind::Default;
    // The palette index for Indexed, red, green and blue packed as 0xRRGGBB for Rgb, and without
    // meaning for Default.
    int value = 0;
};

// Text mode counts blue, green, red and ANSI red, green, blue; swapping the
// two is its own inverse.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

int textModeColor(TerminalColor color) {
    switch (color.kind) {
        case TerminalColor::Kind::Default:
            return kDefaultColor;
        case TerminalColor::Kind::Indexed:
            // The low three bits choose the hue and the value 8 adds brightness: ANSI 1 (red)
            // becomes 4, and ANSI 9 (bright red) becomes 4 + 8 = 12.
            if (color.value < 16) return kAnsiOrder[color.value & 7] + (color.value >= 8 ? 8 : 0);
            return textModeColorOf256(color.value) >= 0 ? textModeColorOf256(color.value)
                                                        : kUnknownColor;
        case TerminalColor::Kind::Rgb:
            // Only an exact match counts. A colour that is one step off in a single channel is
            // reported as unknown, so a slightly wrong shade shows up in a test and is not rounded
            // to its neighbour.
            for (int c = 0; c < 16; ++c) {
                const Rgb rgb = textModeRgb(c);
                if (((rgb.r << 16) | (rgb.g << 8) | rgb.b) == color.value) return c;
            }
            return kUnknownColor;
    }
    return kUnknownColor;
}

struct Attributes {
    TerminalColor fg;
    TerminalColor bg;
    bool blink = false;
    bool reverse = false;
};

// A missing number counts as 0, so the empty text of "ESC[m" gives {0}, which is a reset, and
// "38;5;12" gives {38, 5, 12}. The last number has no separator after it and is therefore added
// after the loop.
std::vector<int> sgrParameters(std::string_view text) {
    std::vector<int> numbers;
    int current = 0;
    for (char ch : text) {
        if (ch == ';' || ch == ':') {
            numbers.push_back(current);
            current = 0;
        } else if (ch >= '0' && ch <= '9') {
            current = current * 10 + (ch - '0');
        }
    }
    numbers.push_back(current);
    return numbers;
}

// Codes are applied from left to right on top of what is already set. {0, 38, 5, 12, 44} resets
// everything, sets the foreground to index 12 and then the background to index 4. Codes without a
// branch, such as 1 for bold, change nothing.
void applySgr(Attributes& attributes, const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
        const int code = p[i];
        if (code == 0) {
            attributes = Attributes{};
        } else if (code == 5 || code == 6) {
            attributes.blink = true;
        } else if (code == 25) {
            attributes.blink = false;
        } else if (code == 7) {
            attributes.reverse = true;
        } else if (code == 27) {
            attributes.reverse = false;
        } else if (code >= 30 && code <= 37) {
            attributes.fg = {TerminalColor::Kind::Indexed, code - 30};
        } else if (code >= 40 && code <= 47) {
            attributes.bg = {TerminalColor::Kind::Indexed, code - 40};
        } else if (code >= 90 && code <= 97) {
            attributes.fg = {TerminalColor::Kind::Indexed, code - 90 + 8};
        } else if (code >= 100 && code <= 107) {
            attributes.bg = {TerminalColor::Kind::Indexed, code - 100 + 8};
        } else if (code == 39) {
            attributes.fg = {};
        } else if (code == 49) {
            attributes.bg = {};
        } else if ((code == 38 || code == 48) && i + 1 < p.size()) {
            TerminalColor color;
            // The operands must be skipped together with the code: the 5 in 38;5;12 would
            // otherwise be taken for blink on the next round.
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                color = {TerminalColor::Kind::Indexed, p[i + 2]};
                i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
                color = {TerminalColor::Kind::Rgb, (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4]};
                i += 4;
            } else {
                // With the colour cut short, the remaining numbers can't be told apart as operands
                // or codes, so the rest of the sequence is dropped.
                break;
            }
            (code == 38 ? attributes.fg : attributes.bg) = color;
        }
    }
}

// Reverse video is resolved here by swapping the two colours, because a cell has no flag for it:
// ANSI 7 on 0 with reverse set becomes foreground 0 on background 7.
ScreenCell cellOf(std::string ch, const Attributes& attributes) {
    ScreenCell cell;
    cell.ch = std::move(ch);
    cell.fg = textModeColor(attributes.reverse ? attributes.bg : attributes.fg);
    cell.bg = textModeColor(attributes.reverse ? attributes.fg : attributes.bg);
    cell.blink = attributes.blink;
    return cell;
}

// The length follows from the lead byte alone. ASCII gives 1, and so does a stray continuation
// byte (0x80 to 0xBF), which keeps the caller moving forward.
size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// One terminal row into cells; the attributes carry over from row to row,
// as tmux writes only their changes.
std::vector<ScreenCell> terminalRow(std::string_view line, Attributes& attributes) {
    std::vector<ScreenCell> cells;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '\033') {
            if (at + 1 < line.size() && line[at + 1] == '[') {
                // A control sequence runs up to its final byte, 0x40 to 0x7E. Only those ending in
                // 'm' change the attributes; others are skipped whole. If the line ends first, end
                // stays at line.size(), and the step past it below ends the loop.
                size_t end = at + 2;
                while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
                if (end < line.size() && line[end] == 'm') {
                    applySgr(attributes, sgrParameters(line.substr(at + 2, end - at - 2)));
                }
                at = end + 1;
            } else {
                at += 2;
            }
            continue;
        }
        // The limit keeps a character that is cut off at the end of the line from reaching beyond
        // it. Each character becomes one cell, so a cell's index serves as its terminal column.
        const size_t length =
            std::min(utf8Length(static_cast<unsigned char>(line[at])), line.size() - at);
        cells.push_back(cellOf(std::string(line.substr(at, length)), attributes));
        at += length;
    }
    return cells;
}

std::string rightTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid

std::string Grid::text(int row, int col, int length) const {
    std::string out;
    // The length counts cells, not bytes, and the text stops at the right edge: text(1, 38, 5)
    // returns the three cells 38 to 40. The row and the starting column are not checked, so both
    // must be 1 or more and the row at most 25.
    for (int c = col; c < col + length && c <= kCols; ++c) out += cell(row, c).ch;
    return out;
}

std::string Grid::row(int row) const {
    return rightTrimmed(text(row, 1, kCols));
}

std::string Grid::dump() const {
    std::ostringstream out;
    // In a pane that is too small the cells were never filled, so the raw terminal lines are the
    // only thing worth showing.
    if (!fits) {
        out << "pane smaller than 40x25:\n";
        for (const std::string& line : terminalLines) out << '|' << line << "|\n";
        return out.str();
    }
    for (int r = 1; r <= kRows; ++r) {
        out << (r < 10 ? " " : "") << r << '|' << text(r, 1, kCols) << "|\n";
    }
    if (cursorVisible) {
        out << "cursor at row " << cursorRow << ", column " << cursorCol << '\n';
    } else {
        out << "cursor hidden\n";
    }
    for (const std::string& fault : layoutFaults) out << "layout: " << fault << '\n';
    return out.str();
}

Grid parseCapture(std::string_view capture) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A newline at the very end adds no empty line, so the last entry is the line of pane
    // information, which the code below relies on.
    while (start < capture.size()) {
        const size_t end = capture.find('\n', start);
        lines.push_back(capture.substr(
            start, end == std::string_view::npos ? capture.size() - start : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (lines.empty()) throw std::runtime_error("empty capture");

    Grid grid;
    int cursorX = 0, cursorY = 0, cursorFlag = 0, width = 0, height = 0, alternate = 0;
    // Six numbers are expected, for example "20 3 1 80 25 1". The line is removed afterwards so
    // that it is not parsed as a row of the screen.
    std::istringstream info{std::string(lines.back())};
    if (!(info >> cursorX >> cursorY >> cursorFlag >> width >> height >> alternate)) {
        throw std::runtime_error("no pane information after the capture");
    }
    lines.pop_back();
    grid.alternateScreen = alternate != 0;
    grid.fits = width >= Grid::kCols && height >= Grid::kRows;
    // Half of the spare space lies before the screen, rounded down: an 80x25 pane gives top 0 and
    // left 20, and so does one 81 columns wide. The rounding has to agree with the program's own
    // centring, or its edge cells would be reported as layout faults.
    const int top = (height - Grid::kRows) / 2;
    const int left = (width - Grid::kCols) / 2;

    Attributes attributes;
    for (int y = 0; y < static_cast<int>(lines.size()) && y < height; ++y) {
        const std::vector<ScreenCell> cells = terminalRow(lines[y], attributes);
        std::string plain;
        for (const ScreenCell& cell : cells) plain += cell.ch;
        grid.terminalLines.push_back(rightTrimmed(plain));
        // The plain lines are kept for a small pane as well, but the offsets mean nothing there,
        // so neither cells nor faults are recorded.
        if (!grid.fits) continue;
        for (int x = 0; x < static_cast<int>(cells.size()); ++x) {
            const ScreenCell& cell = cells[x];
            const int row = y - top;
            const int offset = x - left;
            const bool inside =
                row >= 0 && row < Grid::kRows && offset >= 0 && offset < Grid::kCols;
            // Outside the screen area a space is accepted whatever its colours are; any other
            // character is a fault.
            if (inside) {
                grid.cells_[row][offset] = cell;
            } else if (cell.ch != " ") {
                grid.layoutFaults.push_back("terminal row " + std::to_string(y) + ", column " +
                                            std::to_string(x) + ": '" + cell.ch + "'");
            }
        }
    }
    grid.cursorVisible = cursorFlag != 0;
    // The same offsets turn the cursor into 1-based screen cells. In an 80x25 pane terminal column
    // 20 becomes column 1, while column 5 becomes -14, which shows that the cursor is off the
    // screen.
    grid.cursorRow = cursorY - top + 1;
    grid.cursorCol = cursorX - left + 1;
    return grid;
}

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
    return out << (ending.bySignal ? "killed by signal " : "exited with ") << ending.number;
}

// ---------------------------------------------------------------------------
// TmuxDriver

TmuxDriver::TmuxDriver(const std::string& program, const SessionOptions& options) {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the folder's
    // real name is known only after the call.
    std::string templ = (fs::temp_directory_path() / "szamolas_e2e_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    socket_ = uniqueSocketName();
    const fs::path script = dir_ / "run.sh";
    // The unnamed stream is closed at the end of this statement, so the whole script is on disk
    // before tmux starts a shell on it.
    std::ofstream(script) << wrapperScript(dir_, program, options);

    // The options come first, so that the pane is born without a status line.
    // remain-on-exit keeps the pane, for its last screen, should the shell die.
    std::vector<std::string> start = {"start-server"};
    append(start, {";", "set-option", "-g", "status", "off"});
    append(start, {";", "set-option", "-g", "remain-on-exit", "on"});
    // env -i clears the environment, so the script and the program start from the variables listed
    // next and not from those of the tmux server.
    append(start, {";", "new-session", "-d", "-s", kSession, "-x", std::to_string(options.width),
                   "-y", std::to_string(options.height), "--", "/usr/bin/env", "-i"});
    // The variables must stand before /bin/sh: env takes the first word without an equals sign as
    // the command to run.
    for (const std::string& variable : options.environment) start.push_back(variable);
    for (const std::string& variable : sanitizerEnvironment(dir_)) start.push_back(variable);
    start.push_back("/bin/sh");
    start.push_back(script.string());
    try {
        tmux(start);
        started_ = Clock::now();
        // tmux chooses the folder of the socket itself, so the full path is asked for here to let
        // the destructor remove the file.
        const std::string path = tmux({"display-message", "-p", "#{socket_path}"});
        socketPath_ = path.substr(0, path.find('\n'));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the server and
        // the folder are cleaned up here. The inner try keeps a failing kill-server from replacing
        // the first error, which is thrown on afterwards.
        try {
            tmux({"kill-server"});
        } catch (...) {
            // Never started: nothing to stop.
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        throw;
    }
}

TmuxDriver::~TmuxDriver() {
    // An exception must not leave a destructor, and kill-server fails when a test has already
    // taken the server down.
    try {
        tmux({"kill-server"});
    } catch (...) {
        // Already gone: nothing is left to stop.
    }
    // Reports are written as the program ends, which may take a moment. A
    // program that outlives its terminal has failed its test already: it is
    // ended here, so that it cannot load the machine under the next tests.
    if (const auto pid = programPid(std::chrono::milliseconds(0))) {
        if (!testing::waitForEnd(*pid, std::chrono::seconds(10))) kill(*pid, SIGKILL);
    }
    // The reports are read after the program has ended, when they are complete, and before the
    // folder that holds them is deleted.
    const std::string reports = sanitizerReports();
    if (!reports.empty()) ADD_FAILURE() << "sanitizer report of the program:\n" << reports;
    std::error_code ignored;
    if (!socketPath_.empty()) fs::remove(socketPath_, ignored);
    fs::remove_all(dir_, ignored);
}

std::string TmuxDriver::tmux(std::vector<std::string> arguments) {
    // The empty configuration file keeps the user's tmux settings out of the tests.
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    // The test's own environment, except what would point tmux at the user's server.
    const testing::Finished finished = testing::outputOf(
        arguments, testing::inheritedEnvironment({"TMUX", "TMUX_PANE"}), dir_ / "tmux_stderr");
    if (finished.status != 0) {
        // Five words were put in front, so index 5 is the tmux command the caller asked for. Every
        // caller must therefore pass at least one argument.
        throw std::runtime_error("tmux " + arguments[5] + " failed (" +
                                 std::to_string(finished.status) + "): " + finished.err);
    }
    return finished.out;
}

void TmuxDriver::type(std::string_view text) {
    // With -l the text is sent letter by letter, so "Enter" types five letters and does not press
    // the key; the "--" allows text that begins with a dash.
    tmux({"send-keys", "-t", kSession, "-l", "--", std::string(text)});
}

void TmuxDriver::press(std::string_view key) {
    // Without -l tmux looks the word up as a key name first.
    tmux({"send-keys", "-t", kSession, std::string(key)});
}

void TmuxDriver::resize(int width, int height) {
    tmux({"resize-window", "-t", kSession, "-x", std::to_string(width), "-y",
          std::to_string(height)});
}

void TmuxDriver::killServer() {
    // From here on tmux commands such as a capture fail and throw, but programPid, exitStatus and
    // ending still work, as they only read files in the folder.
    tmux({"kill-server"});
}

void TmuxDriver::killPane() {
    tmux({"kill-pane", "-t", kSession});
}

std::string TmuxDriver::paneTitle() {
    const std::string title = tmux({"display-message", "-p", "-t", kSession, "#{pane_title}"});
    return title.substr(0, title.find('\n'));
}

Grid TmuxDriver::capture() {
    // Both commands go to tmux in one call, which leaves little room for the screen to change
    // between its text and the cursor position. -e keeps the colour sequences and -N the trailing
    // spaces, without which coloured blanks at the end of a row would be lost.
    last_ = parseCapture(tmux({"capture-pane", "-p", "-e", "-N", "-t", kSession, ";",
                               "display-message", "-p", "-t", kSession,
                               "#{cursor_x} #{cursor_y} #{cursor_flag} #{pane_width} "
                               "#{pane_height} #{alternate_on}"}));
    return last_;
}

std::optional<Grid> TmuxDriver::waitFor(const Predicate& ready, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::optional<Clock::time_point> endedAt;
    for (;;) {
        // Only the first sight of the status file sets the time, so the extra second is not
        // started anew on each round.
        if (!endedAt && finishedFile("status")) endedAt = Clock::now();
        Grid grid = capture();
        // The screen is tested before the deadline, so even a zero timeout gets one look, and a
        // screen that is ready on the last round still counts.
        if (ready(grid)) return grid;
        // tmux may take a moment to show what the program wrote last.
        if (endedAt && Clock::now() - *endedAt > kAfterEnd) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The file's text once its writer has finished the line.
std::optional<std::string> TmuxDriver::finishedFile(const char* name) const {
    std::string text = testing::fileText(dir_ / name);
    // The closing newline is the sign that the line is whole. Text without it, such as a pid that
    // is only half written, counts as not there yet, and the caller polls again.
    if (text.empty() || text.back() != '\n') return std::nullopt;
    text.pop_back();
    return text;
}

std::optional<pid_t> TmuxDriver::programPid(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The file is tried before the deadline is checked, so the zero timeout used by the
        // destructor still reads it once.
        if (const auto text = finishedFile("pid")) return static_cast<pid_t>(std::stol(*text));
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::optional<int> TmuxDriver::exitStatus(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // An exit with status 143 and an end by signal 15 give the same number here, 128 + 15;
        // ending() tells the two apart.
        if (const auto text = finishedFile("status")) return std::stoi(*text);
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::optional<Ending> TmuxDriver::ending(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The shell's last word comes after it has recorded the terminal modes.
        if (finishedFile("status")) {
            const auto text = finishedFile("ending");
            // The status file shows that the launcher has returned, so a missing ending will not
            // come later, and waiting on would only hide the cause behind a timeout.
            if (!text) throw std::runtime_error("the launcher ended before the program");
            std::istringstream words(*text);
            std::string how;
            int number = 0;
            if (!(words >> how >> number)) throw std::runtime_error("bad ending: " + *text);
            // The file holds a word and a number: "signal 9" becomes {true, 9}, and any other word
            // is taken as an ordinary exit.
            return Ending{how == "signal", number};
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string TmuxDriver::sanitizerReports() const {
    std::string reports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir_, error)) {
        // The sanitizer runtime adds the process id to the log path, so reports are found by the
        // start of their name, and several processes may each leave one.
        if (!entry.path().filename().string().starts_with(kSanitizerLog)) continue;
        reports +=
            "== " + entry.path().filename().string() + "\n" + testing::fileText(entry.path());
    }
    return reports;
}

std::string TmuxDriver::sttyBefore() const {
    return finishedFile("stty_before").value_or("");
}

std::string TmuxDriver::sttyAfter() const {
    // Empty until the program has ended. Wait with exitStatus() or ending() first: the script
    // writes the status after these modes, so they are then complete and can be compared with
    // sttyBefore().
    return finishedFile("stty_after").value_or("");
}

}  // namespace szamolas::e2e
