// Runs the real program in a real terminal: a private tmux server, a pane of a
// chosen size, keys typed into it and its screen read back as the program's
// 40x25 cells.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace szamolas::e2e {

inline constexpr int kDefaultColor = -1;  // the terminal's own colour (no SGR colour set)
inline constexpr int kUnknownColor = -2;  // a colour that no text-mode colour maps onto

struct ScreenCell {
    std::string ch = " ";    // one character, UTF-8
    int fg = kDefaultColor;  // text-mode colour 0..15
    int bg = kDefaultColor;
    bool blink = false;
};

// One capture of the pane, with the centring undone.
class Grid {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 40;

    // 1-based, like the program's own rows and columns.
    const ScreenCell& cell(int row, int col) const { return cells_[row - 1][col - 1]; }
    // `length` characters from (row, col).
    std::string text(int row, int col, int length) const;
    // The whole row, trailing blanks removed.
    std::string row(int row) const;
    bool blankRow(int row) const { return this->row(row).empty(); }

    // False when the pane is smaller than 40x25 and the cells say nothing.
    bool fits = false;
    bool cursorVisible = false;
    // Cursor in screen cells; outside 1..25 and 1..40 when it is off the screen.
    int cursorRow = 0;
    int cursorCol = 0;
    bool alternateScreen = false;
    // The pane as plain text, one string per terminal row, trailing blanks removed.
    std::vector<std::string> terminalLines;
    // Anything drawn where the layout wants blanks: outside the 40x25 area,
    // which is centred, one terminal column per cell.
    std::vector<std::string> layoutFaults;

    // The 25 rows, for failure messages.
    std::string dump() const;

private:
    friend Grid parseCapture(std::string_view capture);
    std::array<std::array<ScreenCell, kCols>, kRows> cells_{};
};

// Parses `capture-pane -p -e -N` output followed by one line of
// "cursor_x cursor_y cursor_flag pane_width pane_height alternate_on".
Grid parseCapture(std::string_view capture);

struct SessionOptions {
    int width = 80;
    int height = 25;
    // The program's whole environment; nothing else is inherited.
    std::vector<std::string> environment = {"TERM=tmux-256color", "LANG=C.UTF-8"};
    // Given to the program after its name.
    std::vector<std::string> arguments = {};
    // Address space the program may take (as ulimit -v); 0: no limit.
    long memoryLimitKiB = 0;
};

// How the program ended, as its parent saw it.
struct Ending {
    bool bySignal = false;
    int number = 0;  // the signal, or the exit status
    bool operator==(const Ending&) const = default;
};

inline Ending killedBy(int signal) {
    return {true, signal};
}
inline Ending exitedWith(int status) {
    return {false, status};
}
std::ostream& operator<<(std::ostream& out, const Ending& ending);

class TmuxDriver {
public:
    using Clock = std::chrono::steady_clock;
    using Predicate = std::function<bool(const Grid&)>;

    // Starts a private tmux server whose only pane runs `program` under a
    // small shell that records the terminal modes before and after, the
    // program's pid and its exit status. Throws std::runtime_error when tmux fails.
    TmuxDriver(const std::string& program, const SessionOptions& options);
    ~TmuxDriver();
    TmuxDriver(const TmuxDriver&) = delete;
    TmuxDriver& operator=(const TmuxDriver&) = delete;

    // Typed exactly as given.
    void type(std::string_view text);
    // A tmux key name: "Enter", "C-c", "Space", "Up".
    void press(std::string_view key);
    void resize(int width, int height);
    // The terminal goes away under the program, as when its window is closed:
    // the whole tmux server, or only the pane.
    void killServer();
    void killPane();
    // The title that the program may have set with an escape sequence.
    std::string paneTitle();

    Grid capture();
    // Looks about ten times a second until `ready` holds; gives up early, a
    // second after the program has ended. Empty when `ready` never held.
    std::optional<Grid> waitFor(const Predicate& ready,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The latest capture, for failure messages.
    const Grid& lastCapture() const { return last_; }

    // When the pane was started.
    Clock::time_point startTime() const { return started_; }

    // Waits for the program to start and gives its pid.
    std::optional<pid_t> programPid(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the program to end and gives the shell's $? of it (128 + n
    // when signal n ended it).
    std::optional<int> exitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the program to end and tells how: by which signal, or with which status.
    std::optional<Ending> ending(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // What a sanitized program reported, from files of its own; empty when nothing.
    // The driver fails the test when reports are left at its end.
    std::string sanitizerReports() const;
    // `stty -g` in the pane before the program started and after it ended.
    std::string sttyBefore() const;
    std::string sttyAfter() const;

private:
    std::string tmux(std::vector<std::string> arguments);
    std::optional<std::string> finishedFile(const char* name) const;

    std::filesystem::path dir_;
    std::string socket_;
    std::filesystem::path socketPath_;
    Clock::time_point started_;
    Grid last_;
};

}  // namespace szamolas::e2e
