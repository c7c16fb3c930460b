#include <gtest/gtest.h>

#include "app/program_flow.h"
#include "app/screens.h"
#include "console/test_backend.h"
#include "screen_expect.h"
#include "settings/level_presets.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;

TEST(DifficultyQuestion, ScreenAndKeys) {
    TestConsole t;
    t.backend.keys("INx\rs").keys("i");
    EXPECT_TRUE(askDifficultyQuestion(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(t.console.screen(),
                              Layout{{{'b', {6, 7}}, {'B', {22, 7}}},
                                     'b',
                                     {
                                         {11, "        Nehézségi fok beállítás "},
                                         {13, "        Kéred (I)/Nem kéred (N)",
                                          std::string(15, 'b') + "B" + std::string(13, 'b') + "Bb"},
                                     }}));
    t.backend.keys("n");
    EXPECT_FALSE(askDifficultyQuestion(t.console));
}

const Layout kLevelMenu{{{'g', {8, 7}}},
                        'g',
                        {
                            {12, "          Nehézségi fok: 1 - 8 "},
                            {13, "           Saját beállítás: S"},
                        }};

TEST(LevelMenu, TakesALevelKeyAndRedrawsOnAnyOther) {
    TestConsole t;
    t.backend.recordShownScreens(true);
    t.backend.keys("S90I").key(Key::other()).keys("7");
    ExerciseSettings settings;
    settings.taskCount = 17;
    chooseLevel(t.console, settings);
    EXPECT_EQ(settings.levelLabel, "7");
    EXPECT_EQ(settings.ranges.bounds(), levelPreset(7).bounds);
    EXPECT_EQ(settings.taskCount, 17);
    EXPECT_TRUE(screenMatches(t.console.screen(), kLevelMenu));
}

TEST(LevelMenu, SecondDrawingAfterAnIgnoredKeyIsTheSame) {
    TestConsole t;
    t.console.setColor(0, 7);
    t.console.print("leftover");
    t.backend.keys("x").whenWaiting([&](const Screen& screen) {
        EXPECT_TRUE(screenMatches(screen, kLevelMenu));
        t.backend.keys("2");
    });
    ExerciseSettings settings;
    chooseLevel(t.console, settings);
    EXPECT_EQ(settings.taskCount, 50);
}

TEST(StartPrompt, AnyCharacterKeyStarts) {
    TestConsole t;
    t.backend.key(Key::other()).keys("\r");
    showStartPrompt(t.console);
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(t.console.screen(),
                              Layout{{{'r', {4, 7}}},
                                     'r',
                                     {{13, "   Ha kezdhetjük nyomj le egy gombot !"}}}));
    EXPECT_EQ(t.console.screen().cursorRow(), 14);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
}

TEST(ContinueQuestion, IsWrittenAtTheCursorWithoutClearing) {
    TestConsole t;
    t.console.setColor(4, 7);
    t.console.clearScreen();
    t.console.locate(18, 13);
    t.console.print("kept");
    t.console.locate(21, 1);
    t.backend.keys("INxn");
    EXPECT_FALSE(askContinue(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(
        t.console.screen(),
        Layout{{{'r', {4, 7}}, {'g', {8, 7}}, {'G', {24, 7}}},
               'r',
               {
                   {18, "            kept"},
                   {21, "        Akarod folytatni ? (I/N)",
                    std::string(28, 'g') + "GGGgr"},
               }}));
    t.backend.keys("i");
    EXPECT_TRUE(askContinue(t.console));
}

TEST(KeepSettingsQuestion, ClearsInTheColoursInForce) {
    TestConsole t;
    t.console.setColor(8, 7);
    t.backend.keys("INxi");
    EXPECT_TRUE(askKeepSettings(t.console));
    EXPECT_EQ(t.backend.pendingScript(), 0u);
    EXPECT_TRUE(screenMatches(t.console.screen(),
                              Layout{{{'g', {8, 7}}, {'G', {24, 7}}},
                                     'g',
                                     {{13, "        Beállítás marad ? (I/N)",
                                       std::string(27, 'g') + "GGGg"}}}));
}

TEST(ClosingScreen, StaysOneSecondOrUntilAKey) {
    TestConsole t;
    showClosingScreen(t.console);
    EXPECT_DOUBLE_EQ(t.backend.now(), 1001);
    EXPECT_TRUE(screenMatches(t.console.screen(),
                              Layout{{{'k', {0, 7}}},
                                     'k',
                                     {
                                         {12, "                V é g e"},
                                         {22, "        Készítette: Vardoka"},
                                     }}));
    TestConsole early;
    early.backend.idle(0.25).keys("x");
    showClosingScreen(early.console);
    EXPECT_DOUBLE_EQ(early.backend.now(), 1000.25);
}

}  // namespace
}  // namespace szamolas
