#include "sound/start_tune.h"

#include <gtest/gtest.h>

#include <numeric>

#include "test_backend.h"
#include "screen_expect.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;

struct Tone {
    int hz;
    double ticks;
};

constexpr int C = 264, E = 333, F = 353, G = 395, A = 444, Rest = 0;

std::vector<Tone> riseTo(int fourth, int fifth, int sixth) {
    return {{C, 2.6},      {Rest, 0.125}, {C, 2.6},   {Rest, 0.125}, {C, 2.6},
            {Rest, 0.125}, {fourth, 6},   {fifth, 6}, {sixth, 5}};
}

std::vector<Tone> falling() {
    return {{A, 3}, {G, 3}, {F, 3}, {Rest, 0.1}, {G, 3}, {F, 3}, {E, 3}, {Rest, 0.1}};
}

// Each section: the title colours red on white (true) or white on red, and its tones.
std::vector<std::pair<bool, std::vector<Tone>>> expectedSections() {
    auto with = [](std::vector<Tone> tones, std::vector<Tone> tail) {
        tones.insert(tones.end(), tail.begin(), tail.end());
        return tones;
    };
    const std::vector<Tone> sectionRest = {{Rest, 0.2}};
    return {
        {true, with(riseTo(F, G, A), sectionRest)},
        {false, with(riseTo(F, G, A), sectionRest)},
        {true, with(riseTo(F, G, A), sectionRest)},
        {false, with(falling(), {{E, 4}, {Rest, 0.2}})},
        {true, with(riseTo(E, F, G), sectionRest)},
        {false, with(riseTo(E, F, G), sectionRest)},
        {true, with(falling(), std::vector<Tone>(6, {F, 3.6}))},
    };
}

const Layout kTitleRedOnWhite{
    {{'.', {Color::Black, Color::White}}, {'r', {Color::Red, Color::White}}},
    '.',
    {{12, "         Számolási készségmérés", std::string(8, '.') + std::string(24, 'r') + "."}}};
const Layout kTitleWhiteOnRed{
    {{'.', {Color::Black, Color::White}}, {'R', {Color::White, Color::Red}}},
    '.',
    {{12, "         Számolási készségmérés", std::string(8, '.') + std::string(24, 'R') + "."}}};

TEST(StartTune, PlaysTheSectionsWithTheTitleInTheirColours) {
    TestConsole t;
    t.backend.recordShownScreens(true);
    t.console.setColor(Color::Black, Color::White);
    playStartTune(t.console);

    const auto& tones = t.backend.tones();
    const auto& shown = t.backend.shownScreens();
    ASSERT_EQ(shown.size(), tones.size()) << "the screen is shown before every tone";
    size_t at = 0;
    int section = 1;
    for (const auto& [redOnWhite, expected] : expectedSections()) {
        ASSERT_LE(at + expected.size(), tones.size());
        EXPECT_TRUE(screenMatches(shown[at], redOnWhite ? kTitleRedOnWhite : kTitleWhiteOnRed))
            << "section " << section;
        for (const Tone& tone : expected) {
            EXPECT_EQ(tones[at].hz, tone.hz) << "section " << section << " tone " << at;
            EXPECT_NEAR(tones[at].length.count() * 18.2, tone.ticks, 1e-9) << "section " << section;
            ++at;
        }
        ++section;
    }
    EXPECT_EQ(at, tones.size());
}

TEST(StartTune, LastsAbout10Point4SecondsWithEveryRestInIt) {
    TestConsole t;
    playStartTune(t.console);
    const auto& tones = t.backend.tones();
    const double ticks = std::accumulate(
        tones.begin(), tones.end(), 0.0,
        [](double sum, const RecordedTone& tone) { return sum + tone.length.count() * 18.2; });
    EXPECT_NEAR(ticks, 189.075, 1e-9);
    EXPECT_NEAR(t.backend.virtualNow().count() - 1000, 189.075 / 18.2, 1e-9)
        << "rests take their full time";
    for (size_t i = 1; i < tones.size(); ++i) {
        EXPECT_NEAR(tones[i].startedAt.count(),
                    (tones[i - 1].startedAt + tones[i - 1].length).count(), 1e-9);
    }
}

TEST(StartTune, EndsWithTheTitleRedOnWhite) {
    TestConsole t;
    t.console.setColor(Color::Black, Color::White);
    playStartTune(t.console);
    EXPECT_TRUE(screenMatches(t.console.screen(), kTitleRedOnWhite));
    EXPECT_EQ(t.console.screen().cursorRow(), 13);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
    t.console.print("x");
    EXPECT_EQ(t.console.screen().cell(13, 1).fg, 4);
}

TEST(StartTune, LeavesTypedAheadKeysForTheQuestions) {
    TestConsole t;
    t.backend.keys("i");
    playStartTune(t.console);
    EXPECT_EQ(t.backend.pendingScript(), 1u);
    EXPECT_EQ(t.backend.soundEnds(), 0) << "one continuous sound while the tune plays";
    EXPECT_EQ(t.console.waitKey(), "i");
    EXPECT_EQ(t.backend.soundEnds(), 1) << "the sound ends once the program waits";
}

}  // namespace
}  // namespace szamolas
