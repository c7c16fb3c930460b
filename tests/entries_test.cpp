/*
 * Feeds scripted lines to a simulated console and checks what askTaskCount and askTimeLimit store
 * in ExerciseSettings and leave on the screen. The lines are queued on the backend before the
 * call, because the entry reads them from there. The table tests also demand that the script is
 * used up, which proves how many entries were refused. The screen tests compare against a Layout:
 * a legend of colour letters, the letter that fills the screen, then rows with an optional mask of
 * one letter per column.
 */
#include "settings/entries.h"

#include <gtest/gtest.h>

#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;

// The lines are typed in turn and the last one is the entry that gets accepted. There must be at
// least one, since the failure message reads lines.front().
struct CountCase {
    std::vector<std::string> lines;
    // The fraction is kept: 12.7 is stored as 12.7f, not cut to 12.
    float stored;
};

TEST(TaskCountEntry, AsksAgainUntilAtLeastFour) {
    // 3.99 is refused, so nothing is rounded up before the comparison with 4. An empty line and
    // abc are refused just as 0 and -5 are.
    const CountCase cases[] = {
        {{"4"}, 4},        {{"3.99", "4"}, 4},  {{"0", "-5", "", "3", "12.7"}, 12.7f},
        {{"1e30"}, 1e30f}, {{"abc", "20"}, 20},
    };
    for (const auto& [lines, stored] : cases) {
        TestConsole t;
        for (const auto& line : lines) t.backend.line(line);
        ExerciseSettings settings;
        askTaskCount(t.console, settings);
        EXPECT_EQ(settings.taskCount, stored) << lines.front();
        // Had 3.99 been accepted, the 4 queued behind it would still be pending here.
        EXPECT_EQ(t.backend.pendingScript(), 0u);
    }
}

TEST(TaskCountEntry, ScreenAfterARefusedEntry) {
    TestConsole t;
    // Black differs from the expected blue, so the blue can only come from askTaskCount itself.
    t.console.setColor(Color::Black, Color::White);
    t.console.clearScreen();
    t.backend.line("3").line("25");
    ExerciseSettings settings;
    askTaskCount(t.console, settings);
    EXPECT_TRUE(
        screenMatches(t.console.screen(), Layout{{{'.', {Color::Blue, Color::White}}},
                                                 '.',
                                                 {{13, "       Hány feladatból álljon ? 25"}}}))
        << "the refused entry is gone; the second clearing is blue on white";
}

struct TimeCase {
    const char* entry;
    const char* stored;  // nullptr: refused, and the next entry 630 is taken
};

TEST(TimeLimitEntry, AcceptsUpToSixDigitsWithNoFieldAbove59) {
    // Accepted digits are padded with zeros on the left and split into three pairs, each at most
    // 59. So 5859 becomes 00 58 59, while 60 fails in the last pair, 596000 in the middle one and
    // 605959 in the first. Spaces are not trimmed, so " 630" is refused.
    const TimeCase cases[] = {
        {"", ""},
        {"630", "000630"},
        {"0", "000000"},
        {"59", "000059"},
        {"12345", "012345"},
        {"595959", "595959"},
        {"240000", "240000"},
        {"593000", "593000"},
        {"013000", "013000"},
        {"5859", "005859"},
        {"4057", "004057"},
        {"60", nullptr},
        {"6:30", nullptr},
        {"6.30", nullptr},
        {"1234567", nullptr},
        {"596000", nullptr},
        {"605959", nullptr},
        {" 630", nullptr},
        {"-630", nullptr},
        {"6 30", nullptr},
        {"abc", nullptr},
        {"65", nullptr},
        {"12a", nullptr},
        {"١", nullptr},  // a digit, but not one of 0 to 9
    };
    for (const auto& [entry, stored] : cases) {
        TestConsole t;
        t.backend.line(entry);
        if (!stored) t.backend.line("630");
        ExerciseSettings settings;
        // A value that no case expects shows that each accepted entry, a bare ENTER included,
        // overwrites the field.
        settings.timeLimit = "old";
        askTimeLimit(t.console, settings);
        EXPECT_EQ(settings.timeLimit, stored ? stored : "000630") << '"' << entry << '"';
        EXPECT_EQ(t.backend.pendingScript(), 0u);
    }
}

TEST(TimeLimitEntry, FirstScreenIsClearedInBrightWhiteAndWrittenBlueOnWhite) {
    TestConsole t;
    t.backend.line("630");
    ExerciseSettings settings;
    askTimeLimit(t.console, settings);
    // In row 10 the x at column 29, before the question mark, marks a cell that keeps the colour
    // of the clearing.
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{
            {{'x', {Color::Black, Color::BrightWhite}}, {'.', {Color::Blue, Color::White}}},
            'x',
            {
                {10, "        Mennyi ideig tartson ? 630", "xxxxx.......................x.....x"},
                {12, "   Percet, másodpercet írjuk egybe !",
                 "....................................x"},
                {13, "   (Például 6 perc 30 másodperc:630)",
                 "....................................x"},
                {15, "   Végtelenre állítás:  Csak ENTER !",
                 "....................................x"},
            }}));
}

TEST(TimeLimitEntry, RedrawAfterARefusalIsAllBlueOnWhite) {
    TestConsole t;
    t.backend.line("6:30").line("");
    ExerciseSettings settings;
    askTimeLimit(t.console, settings);
    EXPECT_EQ(settings.timeLimit, "");
    EXPECT_TRUE(
        screenMatches(t.console.screen(), Layout{{{'.', {Color::Blue, Color::White}}},
                                                 '.',
                                                 {
                                                     {10, "        Mennyi ideig tartson ? "},
                                                     {12, "   Percet, másodpercet írjuk egybe !"},
                                                     {13, "   (Például 6 perc 30 másodperc:630)"},
                                                     {15, "   Végtelenre állítás:  Csak ENTER !"},
                                                 }}));
}

}  // namespace
}  // namespace szamolas
