// A wait for keys that the kernel refuses is a fault of its own: said as
// such, with the terminal given back, never passed off as a lost terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

const std::string kFailingWait = SZAMOLAS_FAILING_WAIT;

bool showsDifficultyQuestion(const Grid& grid) {
    return grid.text(11, 9, 23) == "Nehézségi fok beállítás";
}

TEST(WaitFailure, EndsWithItsOwnMessageAndTheTerminalGivenBack) {
    namespace fs = std::filesystem;
    // A preloaded library may come before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           ((asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
            "verify_asan_link_order=0")
               .c_str(),
           1);
    const fs::path trigger =
        fs::temp_directory_path() / ("szamolas_fail_waits_" + std::to_string(getpid()));
    fs::remove(trigger);
    SessionOptions options;
    options.environment = {"TERM=tmux-256color", "LANG=C.UTF-8", "LD_PRELOAD=" + kFailingWait,
                           "SZAMOLAS_TEST_FAIL_WAITS=" + trigger.string()};
    options.arguments = {"--silent"};
    TmuxDriver pane(kProgram, options);
    ASSERT_TRUE(pane.waitFor(showsDifficultyQuestion, std::chrono::seconds(30)))
        << pane.lastCapture().dump();

    std::ofstream(trigger) << "";
    pane.type("x");  // the wait in progress returns; the next one fails
    const auto ending = pane.ending(std::chrono::seconds(10));
    fs::remove(trigger);
    ASSERT_TRUE(ending);
    EXPECT_EQ(*ending, exitedWith(1));
    EXPECT_EQ(pane.sttyAfter(), pane.sttyBefore());
    const Grid after = pane.capture();
    EXPECT_FALSE(after.alternateScreen);
    bool said = false;
    for (const std::string& line : after.terminalLines) {
        said = said || line.find("szamolas: a billentyűzetre várás nem sikerült (ppoll): ") == 0;
    }
    EXPECT_TRUE(said) << after.dump();
}

}  // namespace
}  // namespace szamolas::e2e
