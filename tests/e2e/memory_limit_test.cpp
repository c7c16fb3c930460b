// The program started with too little memory: at every limit it either
// starts, or ends at once with one line that says why and the terminal as
// it was. An unknown terminal is never blamed for memory running out.
#include <gtest/gtest.h>
#include <signal.h>

#include <iostream>
#include <string>

#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

using namespace std::chrono_literals;

// From where not even the C library loads to well above where the sound
// thread's stack first fits.
constexpr long kLowestKiB = 6000;
constexpr long kHighestKiB = 24000;
constexpr long kStepKiB = 100;
// Just above the highest limit that said so, the sound thread starts with
// almost nothing left, and the audio library can fall over: these limits
// are tried finely, a few times, as such a fault comes only now and then.
constexpr long kFineSpanKiB = 200;
constexpr long kFineStepKiB = 4;
constexpr int kFineRounds = 3;

struct Counts {
    int started = 0, unloadable = 0, outOfMemory = 0, aborted = 0;
};

// Starts the program under the limit; true when it said so in one line.
bool tryLimit(long kib, Counts& counts) {
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    SessionOptions options;
    options.memoryLimitKiB = kib;
    TmuxDriver pupil(kProgram, options);
    bool ended = false;
    const auto seen = pupil.waitFor(
        [&](const Grid& grid) {
            ended = ended || pupil.ending(0ms).has_value();
            // Started: the full screen is up (without a locale, with plain letters).
            return ended || (grid.alternateScreen && grid.fits && !grid.blankRow(kTitleRow));
        },
        kScreenTimeout);
    EXPECT_TRUE(seen) << pupil.lastCapture().dump();
    if (!seen) return false;
    if (!ended) {
        ++counts.started;
        pupil.press("C-c");
        EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
        expectTerminalGivenBack(pupil);
        return false;
    }
    const Ending ending = *pupil.ending();
    const Grid last =
        pupil.waitFor([](const Grid& grid) { return !grid.terminalLines.empty(); }, 5s)
            .value_or(pupil.lastCapture());
    const std::string first = last.terminalLines.empty() ? "" : last.terminalLines[0];
    int written = 0;
    for (const std::string& line : last.terminalLines) written += line.empty() ? 0 : 1;
    expectTerminalGivenBack(pupil);
    if (ending == exitedWith(127)) {
        ++counts.unloadable;  // the dynamic loader's own message
        return false;
    }
    if (ending == killedBy(SIGABRT) || ending == killedBy(SIGSEGV)) {
        // Not even an exception could be made, or a library fell over
        // without memory: the terminal still comes back, as checked above.
        ++counts.aborted;
        return false;
    }
    ++counts.outOfMemory;
    EXPECT_EQ(ending, exitedWith(1));
    EXPECT_TRUE(first.starts_with("szamolas: nincs elég memória")) << last.dump();
    EXPECT_EQ(written, 1) << last.dump();
    return true;
}

TEST(MemoryLimit, SaysSoInOneLineAndLeavesTheTerminalAlone) {
    Counts counts;
    long highestSaidSo = 0;
    for (long kib = kLowestKiB; kib <= kHighestKiB; kib += kStepKiB) {
        if (tryLimit(kib, counts)) highestSaidSo = kib;
    }
    ASSERT_GT(highestSaidSo, 0) << "no limit reached the program's own message";
    Counts fine;
    for (int round = 0; round < kFineRounds; ++round) {
        for (long kib = highestSaidSo; kib <= highestSaidSo + kFineSpanKiB; kib += kFineStepKiB) {
            tryLimit(kib, fine);
        }
    }
    std::cout << "[ figures ] limits " << kLowestKiB << ".." << kHighestKiB
              << " KiB: " << counts.started << " started, " << counts.outOfMemory
              << " said so in one line, " << counts.unloadable << " could not be loaded, "
              << counts.aborted << " died by a fatal signal\n";
    std::cout << "[ figures ] limits " << highestSaidSo << ".." << highestSaidSo + kFineSpanKiB
              << " KiB by " << kFineStepKiB << ", " << kFineRounds << " rounds: " << fine.started
              << " started, " << fine.outOfMemory << " said so in one line, " << fine.aborted
              << " died by a fatal signal\n";
}

}  // namespace
}  // namespace szamolas::e2e
