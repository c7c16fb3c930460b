// The real terminal behind the console, on ncursesw. Constructing it takes
// the terminal over; destroying it gives the terminal back exactly as it was,
// also when the program ends by a signal, a lost terminal or an exception.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "console/ports.h"
#include "process/system_ports.h"
#include "screen/screen.h"
#include "terminal/cell_look.h"

namespace szamolas {

// What the session takes over, in this order; it gives them back in reverse.
// The saved modes go back last, once curses has ended and the signals are
// as they were; the check's bytes for a fatal signal are armed only while
// curses may have changed the screen.
enum class TerminalStage { Modes, QuietStderr, Signals, Locale, Check, Curses, Painter };

class TerminalSession final : public Terminal {
public:
    // Throws std::runtime_error (with nothing left changed) when standard
    // input or output is not a terminal or the terminal cannot be used.
    // `look`: how the cells are drawn; Detect asks the environment.
    explicit TerminalSession(CellLook look = CellLook::Detect);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void show(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(std::optional<Seconds> timeout) override;
    void pause(Seconds length) override;

private:
    struct Owners;
    // Moves waiting keys into the queue and acts on signals.
    void takeInput();
    void checkSignals();
    // Blocks until input, a signal or the timeout; signals are let in only here.
    void waitForInput(std::optional<Seconds> timeout);
    void render();

    SystemClock clock_;  // the program's one clock, for the waits' deadlines
    std::unique_ptr<Owners> owners_;
    std::deque<Key> queue_;
    Screen shown_;
    bool cursorVisible_ = false;
};

}  // namespace szamolas
