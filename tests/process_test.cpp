// The process's own policy: the give-back order, helper threads, the
// signals a write failure raises, and the fatal handler on every thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program_stages.h"
#include "process/end_signals.h"
#include "process/fatal_restore.h"
#include "process/handback.h"
#include "process/helper_thread.h"
#include "terminal/terminal_session.h"

namespace szamolas {
namespace {

using namespace std::chrono_literals;

enum class Stage { First, Second, Third };

// Notes in `log` when it is given back.
struct Noted {
    // The log is held by reference, so a test has to declare it before the Handback that owns a
    // Noted.
    Noted(std::vector<int>& log, int id) : log_(log), id_(id) {}
    ~Noted() { log_.push_back(id_); }
    Noted(const Noted&) = delete;
    Noted& operator=(const Noted&) = delete;
    std::vector<int>& log_;
    int id_;
};

struct Refusing {
    Refusing() { throw std::runtime_error("cannot be had"); }
};

TEST(Handback, GivesBackInReverseOfTheStagesOrder) {
    std::vector<int> log;
    {
        Handback<Stage> handback;
        handback.take<Noted>(Stage::First, log, 1);
        handback.take<Noted>(Stage::Third, log, 3);
        // The planned order can be asked for while both stages are still held; the log after the
        // block shows the order that really happened. Second was skipped, which is allowed.
        EXPECT_EQ(handback.givenBackOrder(), (std::vector{Stage::Third, Stage::First}));
    }
    EXPECT_EQ(log, (std::vector{3, 1}));
}

TEST(Handback, RefusesAStageOutOfOrderAndTakesNothing) {
    std::vector<int> log;
    Handback<Stage> handback;
    handback.take<Noted>(Stage::Second, log, 2);
    EXPECT_THROW(handback.take<Noted>(Stage::First, log, 1), std::logic_error);
    // A stage has to be greater than the last one taken, so the same one again is refused like an
    // earlier one.
    EXPECT_THROW(handback.take<Noted>(Stage::Second, log, 2), std::logic_error);
    EXPECT_EQ(handback.givenBackOrder(), std::vector{Stage::Second});
    // A Noted that was built and then dropped would have left its id here, so an empty log shows
    // that neither refused call built one and that Second is still held.
    EXPECT_TRUE(log.empty());
}

TEST(Handback, AStageThatCannotBeTakenLeavesTheEarlierOnesToBeGivenBack) {
    std::vector<int> log;
    {
        Handback<Stage> handback;
        handback.take<Noted>(Stage::First, log, 1);
        EXPECT_THROW(handback.take<Refusing>(Stage::Second), std::runtime_error);
        // The failed Second counts as not taken, and the Handback still accepts the next stage.
        handback.take<Noted>(Stage::Third, log, 3);
    }
    EXPECT_EQ(log, (std::vector{3, 1}));
}

// The orders that the terminal's and the program's give-back rely on.
TEST(GiveBackOrder, TheTerminalModesGoBackLastAndTheSpeakerBeforeTheSignals) {
    // Stages are given back in reverse, so the smaller of two goes back later: Modes after
    // Signals, and Signals after Curses.
    EXPECT_LT(TerminalStage::Modes, TerminalStage::Signals);
    EXPECT_LT(TerminalStage::Signals, TerminalStage::Curses);
    EXPECT_LT(TerminalStage::Check, TerminalStage::Curses);
    EXPECT_LT(TerminalStage::Locale, TerminalStage::Painter);
    EXPECT_LT(TerminalStage::Curses, TerminalStage::Painter);
    // The speaker is taken after the whole terminal session, signals and all.
    EXPECT_LT(ProgramStage::Terminal, ProgramStage::Speaker);
}

// A body that waits until the test lets it go.
class Gate {
public:
    Gate() {
        if (pipe(ends_) != 0) throw std::runtime_error("pipe");
    }
    ~Gate() {
        open();
        close(ends_[0]);
    }
    void wait() const {
        char byte;
        // No byte is ever written: the read blocks until open() closes the write end, then returns
        // 0 at end of file, as does each later wait.
        [[maybe_unused]] const ssize_t got = read(ends_[0], &byte, 1);
    }
    void open() {
        // The destructor calls open() again after a test has done so; without the -1 it would
        // close a number that may by then belong to another file.
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2];
};

TEST(HelperThread, IsJoinedWhenItsBodyReturnsWithinTheBound) {
    std::atomic<bool> ran{false};
    HelperThread thread([&](const HelperThread::News&) { ran = true; });
    EXPECT_TRUE(thread.finish(Seconds(5)));
    EXPECT_TRUE(ran);
}

TEST(HelperThread, AStuckBodyIsLeftBehindAfterTheBound) {
    auto gate = std::make_shared<Gate>();
    // Shares the gate, as a body left behind must: it reads a pipe that
    // nobody writes, stuck in the kernel.
    auto stuck = [gate](const HelperThread::News&) { gate->wait(); };
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block puts the thread's destructor inside the measured time too, so a
        // destructor that joined the stuck body would not go unnoticed.
        HelperThread thread(stuck);
        EXPECT_FALSE(thread.finish(Seconds(0.2)));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 2s);
    // Lets the thread left behind end, so that the test leaks nothing.
    gate->open();
    gate.reset();
    // Nothing is left to join the thread by, so a pause gives it time to return from its read.
    std::this_thread::sleep_for(50ms);
}

TEST(HelperThread, NewsWakesTheOwnersWait) {
    Gate gate;
    // A reference to the gate is enough here, because finish() is expected to join the body before
    // the gate is destroyed.
    HelperThread thread([&gate](const HelperThread::News& news) {
        news.tell();
        gate.wait();  // long after the news
    });
    const auto start = std::chrono::steady_clock::now();
    // The body is still stuck at the gate, so true can only come from tell() and not from the
    // body's end.
    EXPECT_TRUE(thread.awaitNews(Seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    gate.open();
    EXPECT_TRUE(thread.finish(Seconds(5)));
}

// Returns the hex mask after the colon, or an empty string if the thread has ended or has no such
// field.
std::string maskLine(const char* field, pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return line.substr(line.find(':') + 1);
    }
    return {};
}

// Signal n is bit n - 1: SIGPIPE, 13 on Linux, is set in 0000000000001000, since 0x1000 >> 12 is
// 1. An empty string makes stoull throw.
bool inMask(const std::string& hex, int signal) {
    const unsigned long long bits = std::stoull(hex, nullptr, 16);
    return (bits >> (signal - 1)) & 1;
}

TEST(HelperThread, TakesNoSignalButItsOwnFaults) {
    std::atomic<pid_t> tid{0};
    std::atomic<bool> checked{false};
    HelperThread thread([&](const HelperThread::News&) {
        tid = gettid();
        while (!checked) std::this_thread::sleep_for(1ms);
    });
    while (tid == 0) std::this_thread::sleep_for(1ms);
    // The body spins until checked is set, because a thread's /proc entry is gone once it ends.
    const std::string blocked = maskLine("SigBlk", tid);
    checked = true;
    thread.finish(Seconds(5));
    ASSERT_FALSE(blocked.empty());
    for (const int signal : kEndSignals) EXPECT_TRUE(inMask(blocked, signal)) << signal;
    EXPECT_TRUE(inMask(blocked, SIGPIPE));
    // A fault raised while its signal is blocked ends the process without running the handler, so
    // these must stay open.
    for (const int signal : kFatalSignals) EXPECT_FALSE(inMask(blocked, signal)) << signal;
}

TEST(HelperThread, ASignalLetInByTheWaitMaskEndsTheWait) {
    // Blocked before the helper starts, which inherits the mask, and before kill(), so that the
    // signal stays pending rather than being handled ahead of the wait.
    const ThreadSignalMask held(SIG_BLOCK, signalSet(std::vector{SIGUSR1}));
    struct sigaction note {};
    // The handler does nothing but must exist: the default action would end the process, and an
    // ignored signal would not interrupt a wait.
    note.sa_handler = [](int) {};
    struct sigaction saved {};
    sigaction(SIGUSR1, &note, &saved);
    Gate gate;
    HelperThread thread([&gate](const HelperThread::News&) { gate.wait(); });
    kill(getpid(), SIGUSR1);  // pending until the wait lets it in
    const sigset_t waitMask = allSignalsBut(std::vector{SIGUSR1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.awaitNews(Seconds(10), &waitMask));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    sigaction(SIGUSR1, &saved, nullptr);
    gate.open();
    EXPECT_TRUE(thread.finish(Seconds(5)));
}

// In a child process, so that a fault or a signal ends only the child.
template <typename Body>
int inChild(Body body, std::string* output = nullptr) {
    int pipeEnds[2];
    // On Linux, -1 reads as neither exited nor signalled, so the callers' assertions fail on it.
    if (pipe(pipeEnds) != 0) return -1;
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        body();
        // Skips the exit handlers and stdio flushing inherited from the test program, so a body
        // that prints has to flush for itself.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see end of file.
    close(pipeEnds[1]);
    char buffer[256];
    ssize_t got;
    // Read to the end before waitpid(), or a child that filled the pipe would block and never
    // exit.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        if (output) output->append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int depth(int n) {
    // Called with 1, n only grows and the recursion never reaches its end. The volatile kilobyte,
    // used again after the call, keeps each frame real: 8 MiB of stack would last fewer than 8192
    // calls.
    volatile char frame[1024];
    frame[0] = static_cast<char>(n);
    return n <= 0 ? frame[0] : depth(n + 1) + frame[0];
}

TEST(FatalRestore, AStackOverflowOnAHelperThreadStillGivesTheTerminalBack) {
    std::string output;
    const int status = inChild(
        [] {
            const FatalSignalHandlers handlers;
            armFatalRestoreBytes("\x1b[?1049l\x1b[?25h");
            HelperThread thread([](const HelperThread::News&) { depth(1); });
            thread.finish(Seconds(30));
        },
        &output);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The handler must still let the process die of the original signal, so that the parent sees
    // the fault and not a normal exit.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(output, "\x1b[?1049l\x1b[?25h");
}

extern "C" void noteNothing(int) {}

// Whoever takes signals over gives the handlers before it back, in the
// process that goes on without it (a test, the server after a session).
TEST(SignalHandlers, PutTheHandlersBeforeThemBack) {
    const int status = inChild([] {
        const int signals[] = {SIGUSR1, SIGPIPE, SIGSEGV};
        for (const int signal : signals) std::signal(signal, noteNothing);
        {
            // The guards overlap on these signals and are destroyed in reverse order, each putting
            // back what it found, so noteNothing returns only when the last has gone.
            const SignalHandlers taken(signals, SIG_IGN);
            const WriteFailuresNotFatal writeFailures;
            const FatalSignalHandlers fatal;
            struct sigaction now {};
            sigaction(SIGUSR1, nullptr, &now);
            if (now.sa_handler != SIG_IGN) _exit(3);
        }
        for (const int signal : signals) {
            struct sigaction after {};
            sigaction(signal, nullptr, &after);
            // The exit code names the signal: SIGSEGV, 11, gives 21, which cannot be confused with
            // the 3 above.
            if (after.sa_handler != noteNothing) _exit(10 + signal);
        }
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + the signal whose handler was not put back";
}

TEST(WriteFailures, AWritePastTheFileSizeLimitFailsAndTheProgramGoesOn) {
    const std::string path = testing::TempDir() + "process_test_fsize";
    std::string output;
    const int status = inChild(
        [&] {
            const WriteFailuresNotFatal writeFailures;
            // Half of the 8192 bytes fit. Going past the limit raises SIGXFSZ, which by default
            // ends the process. The limit is set in the child because a lowered hard limit cannot
            // normally be raised again.
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::FILE* file = std::fopen(path.c_str(), "w");
            const std::string block(8192, 'x');
            const size_t written = std::fwrite(block.data(), 1, block.size(), file);
            // Depending on buffering, the failure shows in the flush or already as a short count
            // from fwrite, so either is accepted.
            const bool failed = std::fflush(file) != 0 && errno == EFBIG;
            std::printf("%zu %s", written, failed || written < block.size() ? "EFBIG" : "?");
            std::fflush(stdout);
            std::fclose(file);
        },
        &output);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(output.find("EFBIG"), std::string::npos) << output;
}

TEST(WriteFailures, AWriteToAClosedPipeFailsAndTheProgramGoesOn) {
    const int status = inChild([] {
        const WriteFailuresNotFatal writeFailures;
        int ends[2];
        if (pipe(ends) != 0) _exit(3);
        // With its only reader gone, a write raises SIGPIPE, which would end the child by default,
        // before errno could be looked at.
        close(ends[0]);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        _exit(failed ? 0 : 4);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace szamolas
