/*
 * Checks the start tune against a backend that records tones, shown screens and virtual time. One
 * table lists the tones section by section, and each section's title colours are compared with the
 * screen shown at its first tone. Further tests check the total length, the screen and cursor left
 * behind, and that keys typed early stay queued. The last test puts a lagging speaker between
 * console and backend, where a colour change must wait until its note can be heard.
 */
#include "tune/start_tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Layout;
using testing::screenMatches;

struct Tone {
    int hz;
    // Lengths are in ticks of 1/18.2 second. The tests multiply the recorded seconds by 18.2 to
    // compare, so 2.6 ticks is about 0.143 s.
    double ticks;
};

constexpr int C = 264, E = 333, F = 353, G = 395, A = 444, Rest = 0;

// Three short C notes, each followed by a 0.125 tick rest, then three long notes that the caller
// picks. The sum is 3 * 2.6 + 3 * 0.125 + 17 = 25.175 ticks, whichever pitches are passed.
std::vector<Tone> riseTo(int fourth, int fifth, int sixth) {
    return {{C, 2.6},      {Rest, 0.125}, {C, 2.6},   {Rest, 0.125}, {C, 2.6},
            {Rest, 0.125}, {fourth, 6},   {fifth, 6}, {sixth, 5}};
}

// Two descending groups of three notes, 18.2 ticks in all, which is one second. Both sections
// built on it add their own ending.
std::vector<Tone> falling() {
    return {{A, 3}, {G, 3}, {F, 3}, {Rest, 0.1}, {G, 3}, {F, 3}, {E, 3}, {Rest, 0.1}};
}

// Each section: the title colours red on white (true) or white on red, and its tones.
std::vector<std::pair<bool, std::vector<Tone>>> expectedSections() {
    // Both lists are taken by value, so the tail is appended to a private copy and the shared
    // sectionRest stays as it is for the next section.
    auto with = [](std::vector<Tone> tones, std::vector<Tone> tail) {
        tones.insert(tones.end(), tail.begin(), tail.end());
        return tones;
    };
    // Closes the five rising sections, which makes each 25.375 ticks. The two falling sections
    // bring their own tails, for 22.4 and 39.8 ticks, so the whole table comes to 5 * 25.375 +
    // 22.4 + 39.8 = 189.075.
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

// The title's letters stand in columns 10 to 31, but the colour runs over columns 9 to 32, so one
// coloured space is expected on either side.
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
    // Recording is switched on before the tune starts, because the test needs a screen for every
    // tone.
    t.backend.recordShownScreens(true);
    t.console.setColor(Color::Black, Color::White);
    playStartTune(t.console);

    const auto& tones = t.backend.tones();
    const auto& shown = t.backend.shownScreens();
    // The loop uses one index for both lists, so screen n has to belong to tone n. An assertion
    // rather than an expectation, since unequal lists would make the lookups below meaningless.
    ASSERT_EQ(shown.size(), tones.size()) << "the screen is shown before every tone";
    size_t at = 0;
    int section = 1;
    for (const auto& [redOnWhite, expected] : expectedSections()) {
        // Stops before the section would read past the recorded tones.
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
    // Catches extra tones after the last section, which the loop itself would not notice.
    EXPECT_EQ(at, tones.size());
}

TEST(StartTune, LastsAbout10Point4SecondsWithEveryRestInIt) {
    TestConsole t;
    playStartTune(t.console);
    const auto& tones = t.backend.tones();
    const double ticks = std::accumulate(
        tones.begin(), tones.end(), 0.0,
        [](double sum, const RecordedTone& tone) { return sum + tone.length.count() * 18.2; });
    // The sum of the section table in ticks, rests included. Divided by 18.2 it gives about 10.39
    // seconds.
    EXPECT_NEAR(ticks, 189.075, 1e-9);
    // The virtual clock starts at 1000 seconds, so that is taken off to get the time the tune
    // used.
    EXPECT_NEAR(t.backend.virtualNow().count() - 1000, 189.075 / 18.2, 1e-9)
        << "rests take their full time";
    // Each tone starts exactly where the one before it ended, so there is neither a gap nor an
    // overlap.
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
    // The tune leaves its last colours set, so text printed afterwards takes foreground 4 and not
    // the black set before the tune.
    EXPECT_EQ(t.console.screen().cell(13, 1).fg, 4);
}

TEST(StartTune, LeavesTypedAheadKeysForTheQuestions) {
    TestConsole t;
    // The key is queued before the tune begins. It must still be pending afterwards, and the next
    // waitKey has to return it.
    t.backend.keys("i");
    playStartTune(t.console);
    EXPECT_EQ(t.backend.pendingScript(), 1u);
    EXPECT_EQ(t.backend.soundEnds(), 0) << "one continuous sound while the tune plays";
    EXPECT_EQ(t.console.waitKey(), "i");
    EXPECT_EQ(t.backend.soundEnds(), 1) << "the sound ends once the program waits";
}

}  // namespace
}  // namespace szamolas

namespace szamolas {
namespace {

// A speaker heard a fixed time after it is handed a tone, as one that
// buffers ahead; the shows are noted with the time they happen.
class LaggingPorts : public Terminal, public Speaker {
public:
    LaggingPorts(TestBackend& backend, Seconds lag) : backend_(backend), lag_(lag) {}
    void show(const Screen& screen, bool cursorVisible) override {
        // Column 10 of row 12 is the first letter of the title, so this one cell tells which
        // colours the title has.
        shows.push_back({backend_.now(), screen.cell(12, 10).fg, screen.cell(12, 10).bg});
        backend_.show(screen, cursorVisible);
    }
    std::optional<Key> readKey(std::optional<Seconds> timeout) override {
        return backend_.readKey(timeout);
    }
    void pause(Seconds length) override { backend_.pause(length); }
    void playTone(int hz, Seconds length) override {
        // Noted before the tone is passed on, so time spent in the backend call cannot shift the
        // recorded start.
        toneStarts.push_back(backend_.now());
        backend_.playTone(hz, length);
    }
    Seconds lag() const override { return lag_; }

    struct Shown {
        MonotonicTime at;
        int fg, bg;
    };
    std::vector<Shown> shows;
    std::vector<MonotonicTime> toneStarts;

private:
    // Borrowed, not owned: the backend has to outlive this object, which is why the test declares
    // it first.
    TestBackend& backend_;
    Seconds lag_;
};

// The title's colour changes when the section's first note is heard, the
// speaker's lag after it was handed over; the tune keeps its length.
TEST(StartTune, TitleChangesWhenItsFirstNoteIsHeard) {
    constexpr Seconds kLag{0.3};
    TestBackend backend;
    LaggingPorts lagging(backend, kLag);
    Console console({lagging, backend, backend, lagging});
    const MonotonicTime start = backend.now();
    playStartTune(console);
    EXPECT_NEAR((backend.now() - start).count(), 189.075 / 18.2, 1e-6);

    std::vector<MonotonicTime> changes;
    // No real colour pair is expected to equal this, so the first show counts as a change. With
    // the colours alternating over seven sections, that makes seven changes.
    std::pair<int, int> colours{-1, -1};
    for (const auto& shown : lagging.shows) {
        if (std::pair{shown.fg, shown.bg} == colours) continue;
        colours = {shown.fg, shown.bg};
        changes.push_back(shown.at);
    }
    ASSERT_EQ(changes.size(), 7u);
    const auto& starts = lagging.toneStarts;
    std::size_t section = 0;
    for (MonotonicTime at : changes) {
        // A change at time t needs a tone handed over at t - 0.3 s. The tolerance absorbs
        // floating-point rounding.
        const bool onANoteStart = std::any_of(starts.begin(), starts.end(), [&](MonotonicTime t) {
            return std::abs((t + kLag - at).count()) < 1e-9;
        });
        EXPECT_TRUE(onANoteStart) << "section " << section + 1 << " shown at "
                                  << (at - start).count();
        ++section;
    }
    // The first tone is handed over at once, so the first title appears exactly one lag after the
    // start.
    EXPECT_NEAR((changes.front() - start).count(), kLag.count(), 1e-9);
}

}  // namespace
}  // namespace szamolas
