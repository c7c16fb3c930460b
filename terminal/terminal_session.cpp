#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "process/end_signals.h"
#include "process/fatal_restore.h"
#include "process/handback.h"
#include "screen/text.h"
#include "terminal/key_decoding.h"
#include "terminal/screen_painter.h"
#include "terminal/screen_placement.h"
#include "terminal/terminal_check.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace szamolas {

namespace {

// A signal handler can reach nothing but these: it only notes the signal,
// and the next wait acts on it.
std::atomic<int> pendingEndSignal{0};
std::atomic<bool> pendingResize{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void noteEndSignal(int signal) {
    pendingEndSignal.store(signal);
}
extern "C" void noteResize(int) {
    pendingResize.store(true);
}

constexpr size_t kMaxQueuedKeys = 4096;
constexpr int kEscapeDelayMs = 25;
constexpr int kTerminalGoneStatus = 128 + SIGHUP;

bool localeShowsHungarian() {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, L'\u0151', &state) != static_cast<size_t>(-1);
}

// The user's locale, or UTF-8 where it cannot show ő and é (the C locale).
// Not given back: the messages after the screen speak the same language.
struct ChosenLocale {
    ChosenLocale() {
        std::setlocale(LC_ALL, "");
        // Numbers keep the point that the screens and the record are designed
        // with (66.6), also where the locale writes a comma.
        std::setlocale(LC_NUMERIC, "C");
        if (localeShowsHungarian()) return;
        std::setlocale(LC_CTYPE, "C.UTF-8");
        unicode = localeShowsHungarian();
    }
    // False when not even UTF-8 is available, and the letters lose their accents.
    bool unicode = true;
};

// Saves the terminal modes first and puts them back last.
class SavedModes {
public:
    SavedModes() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            throw std::runtime_error("a szabványos bemenet és kimenet nem terminál");
        }
        if (tcgetattr(STDIN_FILENO, &modes_) != 0) {
            throw std::runtime_error(std::string("a terminál nem olvasható: ") +
                                     std::strerror(errno));
        }
        armFatalRestoreModes(modes_);
    }
    ~SavedModes() {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &modes_);
        disarmFatalRestoreModes();
    }
    SavedModes(const SavedModes&) = delete;
    SavedModes& operator=(const SavedModes&) = delete;

private:
    termios modes_{};
};

// While the screen is up, whatever a library prints on stderr (the audio
// library can) would land in the middle of it; it goes to /dev/null instead.
class QuietStderr {
public:
    QuietStderr() {
        if (!isatty(STDERR_FILENO)) return;
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0) dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// The ending signals and the resize signal only set a flag, and are held
// back except while the program waits, so that none can slip in between a
// check and the wait. A fault runs the fatal handler on a stack of its own.
class SignalSetup {
public:
    SignalSetup() {
        pendingEndSignal.store(0);
        pendingResize.store(false);
        waitMask_ = held_.previous();
        for (int signal : kEndSignals) sigdelset(&waitMask_, signal);
        sigdelset(&waitMask_, SIGWINCH);
    }
    SignalSetup(const SignalSetup&) = delete;
    SignalSetup& operator=(const SignalSetup&) = delete;

    const sigset_t& waitMask() const { return waitMask_; }

private:
    static sigset_t heldSignals() {
        sigset_t held = signalSet(kEndSignals);
        sigaddset(&held, SIGWINCH);
        return held;
    }

    // Declared in the order of setting up; given back in reverse.
    const ThreadSignalMask held_{SIG_BLOCK, heldSignals()};
    const AlternateSignalStack stack_;
    const FatalSignalHandlers fatal_;
    const SignalHandlers endHandlers_{kEndSignals, noteEndSignal};
    const SignalHandlers resizeHandler_{std::array{SIGWINCH}, noteResize};
    sigset_t waitMask_{};
};

// Checks the terminal before curses writes anything to it, and prepares
// what a fatal signal writes to give it back.
class TerminalCheck {
public:
    TerminalCheck() { armFatalRestoreBytes(checkTerminal()); }
    ~TerminalCheck() { disarmFatalRestoreBytes(); }
    TerminalCheck(const TerminalCheck&) = delete;
    TerminalCheck& operator=(const TerminalCheck&) = delete;
};

class Curses {
    // Ctrl-S would stop the output until Ctrl-Q, and a pupil would type on
    // blind; with flow control off both are keys, which no question takes.
    static void allowControlKeys() {
        termios modes{};
        if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        def_prog_mode();  // so that curses keeps it after Ctrl-Z and fg
    }

public:
    Curses() {
        screen_ = newterm(nullptr, stdout, stdin);
        // The terminal was found a moment ago: only memory can have run out.
        if (screen_ == nullptr) throw std::runtime_error("nincs elég memória a terminálhoz");
        set_term(screen_);
        cbreak();
        allowControlKeys();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        meta(stdscr, TRUE);
        set_escdelay(kEscapeDelayMs);
        curs_set(0);
        if (has_colors()) {
            start_color();
            use_default_colors();
        }
    }
    ~Curses() {
        curs_set(1);
        endwin();
        delscreen(screen_);
    }
    Curses(const Curses&) = delete;
    Curses& operator=(const Curses&) = delete;

private:
    SCREEN* screen_ = nullptr;
};

}  // namespace

struct TerminalSession::Owners {
    Handback<TerminalStage> handback;
    const SignalSetup* signals = nullptr;
    ScreenPainter* painter = nullptr;
};

TerminalSession::TerminalSession(CellLook look) : owners_(std::make_unique<Owners>()) {
    Handback<TerminalStage>& handback = owners_->handback;
    handback.take<SavedModes>(TerminalStage::Modes);
    handback.take<QuietStderr>(TerminalStage::QuietStderr);
    owners_->signals = &handback.take<SignalSetup>(TerminalStage::Signals);
    const bool unicode = handback.take<ChosenLocale>(TerminalStage::Locale).unicode;
    handback.take<TerminalCheck>(TerminalStage::Check);
    handback.take<Curses>(TerminalStage::Curses);
    owners_->painter = &handback.take<ScreenPainter>(TerminalStage::Painter,
                                                     resolveCellLook(look, std::getenv), unicode);
}

TerminalSession::~TerminalSession() = default;

void TerminalSession::render() {
    owners_->painter->paint(shown_, cursorVisible_);
}

void TerminalSession::show(const Screen& screen, bool cursorVisible) {
    shown_ = screen;
    cursorVisible_ = cursorVisible;
    render();
}

void TerminalSession::checkSignals() {
    if (const int signal = pendingEndSignal.load(); signal != 0) {
        throw ProgramEnded("signal " + std::to_string(signal), 128 + signal);
    }
    if (pendingResize.exchange(false)) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resize_term(size.ws_row, size.ws_col);
        }
        // After several resizes in a row, what curses believes the terminal
        // shows no longer matches it: paint every cell anew.
        clearok(curscr, TRUE);
        render();
    }
}

void TerminalSession::takeInput() {
    for (;;) {
        TerminalInput input = readTerminalInput();
        if (input.kind == TerminalInput::Kind::None) break;
        if (input.kind == TerminalInput::Kind::Resize) {
            pendingResize.store(true);
            continue;
        }
        if (queue_.size() < kMaxQueuedKeys) queue_.push_back(std::move(input.key));
    }
    checkSignals();
}

void TerminalSession::waitForInput(std::optional<Seconds> timeoutSeconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    timespec timeout{};
    if (timeoutSeconds) {
        const double seconds = std::max(0.0, timeoutSeconds->count());
        timeout.tv_sec = static_cast<time_t>(seconds);
        timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    }
    const int ready =
        ppoll(&input, 1, timeoutSeconds ? &timeout : nullptr, &owners_->signals->waitMask());
    if (ready < 0) {
        if (errno == EINTR) return;
        // Not the terminal gone, and no signal came: a fault to be told as such.
        throw std::runtime_error(std::string("a billentyűzetre várás nem sikerült (ppoll): ") +
                                 std::strerror(errno));
    }
    if (ready == 0) return;
    int waiting = 0;
    const bool hungUp = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    const bool endOfInput = (input.revents & POLLIN) != 0 &&
                            (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0);
    if (hungUp || endOfInput) throw ProgramEnded("the terminal is gone", kTerminalGoneStatus);
}

std::optional<Key> TerminalSession::readKey(std::optional<Seconds> timeoutSeconds) {
    const MonotonicTime deadline = clock_.now() + timeoutSeconds.value_or(Seconds::zero());
    for (;;) {
        takeInput();
        if (!queue_.empty()) {
            Key key = std::move(queue_.front());
            queue_.pop_front();
            return key;
        }
        if (!timeoutSeconds) {
            waitForInput(std::nullopt);
            continue;
        }
        const Seconds remaining = deadline - clock_.now();
        if (remaining <= Seconds::zero()) return std::nullopt;
        waitForInput(remaining);
    }
}

void TerminalSession::pause(Seconds length) {
    const MonotonicTime deadline = clock_.now() + length;
    for (;;) {
        takeInput();
        const Seconds remaining = deadline - clock_.now();
        if (remaining <= Seconds::zero()) return;
        waitForInput(remaining);
    }
}

}  // namespace szamolas
