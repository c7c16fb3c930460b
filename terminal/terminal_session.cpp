#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "process/end_signals.h"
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
volatile std::sig_atomic_t pendingEndSignal = 0;
volatile std::sig_atomic_t pendingResize = 0;

extern "C" void noteEndSignal(int signal) {
    pendingEndSignal = signal;
}
extern "C" void noteResize(int) {
    pendingResize = 1;
}

// A fatal signal cannot wait for the next wait: its handler gives the
// terminal back at once, from what was prepared for it here, with nothing
// but async-signal-safe calls, and the program then dies by that signal.
struct FatalRestore {
    termios modes{};
    char bytes[256] = {};  // leaves the alternate screen, shows the cursor
    size_t length = 0;
};
FatalRestore fatalRestore;
volatile std::sig_atomic_t fatalRestoreModes = 0;  // `modes` is set
volatile std::sig_atomic_t fatalRestoreBytes = 0;  // `bytes` is set

extern "C" void restoreAndDie(int signal) {
    const int savedErrno = errno;
    if (fatalRestoreBytes != 0) {
        const char* at = fatalRestore.bytes;
        size_t left = fatalRestore.length;
        while (left > 0) {
            const ssize_t written = write(STDOUT_FILENO, at, left);
            if (written <= 0) break;
            at += written;
            left -= static_cast<size_t>(written);
        }
    }
    if (fatalRestoreModes != 0) tcsetattr(STDIN_FILENO, TCSANOW, &fatalRestore.modes);
    errno = savedErrno;
    // The handler was reset to the default on entry and the signal is not
    // held, so this ends the program as the signal would have.
    raise(signal);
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
// False when not even UTF-8 is available, and the letters lose their accents.
bool chooseLocale() {
    std::setlocale(LC_ALL, "");
    // Numbers keep the point that the screens and the record are designed
    // with (66.6), also where the locale writes a comma.
    std::setlocale(LC_NUMERIC, "C");
    if (localeShowsHungarian()) return true;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return localeShowsHungarian();
}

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
        fatalRestore.modes = modes_;
        fatalRestoreModes = 1;
    }
    ~SavedModes() {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &modes_);
        fatalRestoreModes = 0;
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
// check and the wait.
class SignalSetup {
public:
    SignalSetup() {
        pendingEndSignal = 0;
        pendingResize = 0;
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kEndSignals) sigaddset(&held, signal);
        sigaddset(&held, SIGWINCH);
        sigprocmask(SIG_BLOCK, &held, &originalMask_);
        waitMask_ = originalMask_;
        for (int signal : kEndSignals) sigdelset(&waitMask_, signal);
        sigdelset(&waitMask_, SIGWINCH);

        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = noteEndSignal;
        for (size_t i = 0; i < std::size(kEndSignals); ++i) {
            sigaction(kEndSignals[i], &action, &savedEnd_[i]);
        }
        action.sa_handler = noteResize;
        sigaction(SIGWINCH, &action, &savedResize_);

        // A terminal or sound device gone away shows as a failed write, not as death.
        struct sigaction ignore {};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &savedPipe_);

        // Its own stack, so that even a stack overflow gives the terminal back.
        alternateStack_.resize(std::max<size_t>(SIGSTKSZ, 64 * 1024));
        stack_t stack{};
        stack.ss_sp = alternateStack_.data();
        stack.ss_size = alternateStack_.size();
        hasAlternateStack_ = sigaltstack(&stack, &savedStack_) == 0;
        struct sigaction fatal {};
        sigemptyset(&fatal.sa_mask);
        fatal.sa_handler = restoreAndDie;
        fatal.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
        for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
            sigaction(kFatalSignals[i], &fatal, &savedFatal_[i]);
        }
    }
    ~SignalSetup() {
        for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
            sigaction(kFatalSignals[i], &savedFatal_[i], nullptr);
        }
        if (hasAlternateStack_) sigaltstack(&savedStack_, nullptr);
        sigaction(SIGPIPE, &savedPipe_, nullptr);
        for (size_t i = 0; i < std::size(kEndSignals); ++i) {
            sigaction(kEndSignals[i], &savedEnd_[i], nullptr);
        }
        sigaction(SIGWINCH, &savedResize_, nullptr);
        sigprocmask(SIG_SETMASK, &originalMask_, nullptr);
    }
    SignalSetup(const SignalSetup&) = delete;
    SignalSetup& operator=(const SignalSetup&) = delete;

    const sigset_t& waitMask() const { return waitMask_; }

private:
    sigset_t originalMask_{};
    sigset_t waitMask_{};
    struct sigaction savedEnd_[std::size(kEndSignals)]{};
    struct sigaction savedResize_ {};
    struct sigaction savedPipe_ {};
    struct sigaction savedFatal_[std::size(kFatalSignals)]{};
    std::vector<char> alternateStack_;
    stack_t savedStack_{};
    bool hasAlternateStack_ = false;
};

// Checks the terminal before curses writes anything to it, and prepares
// what a fatal signal writes to give it back.
class TerminalCheck {
public:
    TerminalCheck() {
        const std::string restore = checkTerminal();
        if (restore.size() <= sizeof fatalRestore.bytes) {
            std::memcpy(fatalRestore.bytes, restore.data(), restore.size());
            fatalRestore.length = restore.size();
            fatalRestoreBytes = 1;
        }
    }
    ~TerminalCheck() { fatalRestoreBytes = 0; }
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
    explicit Owners(CellLook look) : painter(resolveCellLook(look, std::getenv), unicode) {}

    // Declared in the order of taking over; given back in reverse.
    SavedModes modes;
    QuietStderr quietStderr;
    SignalSetup signals;
    bool unicode = chooseLocale();
    TerminalCheck check;
    Curses curses;
    ScreenPainter painter;
};

TerminalSession::TerminalSession(CellLook look) : owners_(std::make_unique<Owners>(look)) {}

TerminalSession::~TerminalSession() = default;

void TerminalSession::render() {
    owners_->painter.paint(shown_, cursorVisible_);
}

void TerminalSession::show(const Screen& screen, bool cursorVisible) {
    shown_ = screen;
    cursorVisible_ = cursorVisible;
    render();
}

void TerminalSession::checkSignals() {
    if (pendingEndSignal != 0) {
        const int signal = pendingEndSignal;
        throw ProgramEnded("signal " + std::to_string(signal), 128 + signal);
    }
    if (pendingResize != 0) {
        pendingResize = 0;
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
            pendingResize = 1;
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
        ppoll(&input, 1, timeoutSeconds ? &timeout : nullptr, &owners_->signals.waitMask());
    if (ready < 0) {
        if (errno == EINTR) return;
        throw ProgramEnded("poll failed", kTerminalGoneStatus);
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
