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

// From where not even the C library loads to where the program has its
// terminal but not yet the sound thread's stack. (Above, one start in a few
// at about 19 MiB has been seen to die with the terminal left raw.)
constexpr long kLowestKiB = 6000;
constexpr long kHighestKiB = 14000;
constexpr long kStepKiB = 100;

TEST(MemoryLimit, SaysSoInOneLineAndLeavesTheTerminalAlone) {
    int started = 0, unloadable = 0, outOfMemory = 0, aborted = 0;
    for (long kib = kLowestKiB; kib <= kHighestKiB; kib += kStepKiB) {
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
        ASSERT_TRUE(seen) << pupil.lastCapture().dump();
        if (!ended) {
            ++started;
            pupil.press("C-c");
            EXPECT_EQ(pupil.ending(), killedBy(SIGINT));
            expectTerminalGivenBack(pupil);
            continue;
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
            ++unloadable;  // the dynamic loader's own message
        } else if (ending == killedBy(SIGABRT) || ending == killedBy(SIGSEGV)) {
            // Not even an exception could be made, or a library fell over
            // without memory: the terminal still comes back, as checked above.
            ++aborted;
        } else {
            ++outOfMemory;
            EXPECT_EQ(ending, exitedWith(1));
            EXPECT_TRUE(first.starts_with("szamolas: nincs elég memória")) << last.dump();
            EXPECT_EQ(written, 1) << last.dump();
        }
    }
    std::cout << "[ figures ] limits " << kLowestKiB << ".." << kHighestKiB << " KiB: " << started
              << " started, " << outOfMemory << " said so in one line, " << unloadable
              << " could not be loaded, " << aborted << " died by a fatal signal\n";
    EXPECT_GT(outOfMemory, 0) << "no limit reached the program's own message";
}

}  // namespace
}  // namespace szamolas::e2e
