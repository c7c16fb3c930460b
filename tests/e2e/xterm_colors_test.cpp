// The colours of a real xterm that has 8 of them (TERM=xterm, as Debian sets
// it), read back from screenshots: every screen's text stays at least as
// legible as in the text mode's own colours. An xterm whose description says
// it can change its colours shows the text mode's own, and has its own back
// once the program has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "child_process.h"
#include "pupil_steps.h"
#include "screen/palette.h"
#include "xterm_driver.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string hexOf(Pixel p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p.r, p.g, p.b);
    return text;
}

Rgb rgbOf(Pixel p) {
    return {p.r, p.g, p.b};
}

// The two commonest colours of the 40x25 screen, the background first, and
// so the text's; xterm's own white around the screen, in its window, does
// not count. The
// commonest colour of the text is that of its glyphs' inner pixels, the
// blends at their edges being each of its own.
struct TextColors {
    Pixel background;
    Pixel text;
};

std::optional<TextColors> textColors(const Picture& picture) {
    // The window, from the corner to the display's black.
    int width = 0, height = 0;
    while (width < picture.width && !(picture.at(width, 0) == Pixel{})) ++width;
    while (height < picture.height && !(picture.at(0, height) == Pixel{})) ++height;
    std::map<std::tuple<int, int, int>, long> counts;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = picture.at(x, y);
            if (p == Pixel{255, 255, 255}) continue;
            ++counts[{p.r, p.g, p.b}];
        }
    }
    std::vector<std::pair<long, Pixel>> byCount;
    for (const auto& [rgb, count] : counts) {
        byCount.emplace_back(count, Pixel{std::get<0>(rgb), std::get<1>(rgb), std::get<2>(rgb)});
    }
    if (byCount.size() < 2) return std::nullopt;
    std::sort(byCount.begin(), byCount.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    return TextColors{byCount[0].second, byCount[1].second};
}

double contrastOf(const TextColors& colors) {
    return contrastRatio(rgbOf(colors.text), rgbOf(colors.background));
}

double textModeContrast(Color fg, Color bg) {
    return contrastRatio(textModeRgb(colorNumber(fg)), textModeRgb(colorNumber(bg)));
}

// An xterm of 8 colours that can change them: xterm's own description with
// the capabilities that xterm-256color has for it.
fs::path eightColorsThatChange(const fs::path& dir) {
    const fs::path source = dir / "xterm-8ccc.src";
    std::ofstream(source)
        << "xterm-8ccc|xterm with 8 colours that it can change,\n"
           "\tccc,\n"
           "\tinitc=\\E]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/"
           "%p4%{255}%*%{1000}%/%2.2X\\E\\\\,\n"
           "\toc=\\E]104\\007,\n"
           "\tuse=xterm,\n";
    const fs::path terminfo = dir / "terminfo";
    fs::create_directory(terminfo);
    const std::string command = "tic -o '" + terminfo.string() + "' '" + source.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("tic failed");
    return terminfo;
}

// The difficulty question once the tune is over, then the level menu. The
// title has the question's background too: where its text's colour is
// known, a screen in it is the title still, as on a slow machine.
struct TwoScreens {
    TextColors question;
    TextColors menu;
};

TwoScreens questionAndMenu(XtermDriver& xterm, Pixel background,
                           std::optional<Pixel> titleText = std::nullopt) {
    const auto started = Clock::now();
    const auto question = xterm.waitFor(
        [&](const Picture& picture) {
            const auto colors = textColors(picture);
            return secondsSince(started) > 11.5 && colors && colors->background == background &&
                   colors->text != titleText;
        },
        40s);
    if (!question) {
        const auto colors = textColors(xterm.lastScreenshot());
        throw std::runtime_error("no difficulty question; the screen's colours: " +
                                 (colors ? hexOf(colors->background) + " and " + hexOf(colors->text)
                                         : std::string("none")));
    }
    TwoScreens seen{*textColors(*question), {}};
    xterm.type("i");
    std::this_thread::sleep_for(1s);
    seen.menu = *textColors(xterm.screenshot());
    return seen;
}

TEST(XtermEightColors, EveryScreenAtLeastAsLegibleAsInTheTextMode) {
    XtermOptions options;
    options.arguments = {"TERM=xterm", kProgram, "--silent"};
    XtermDriver xterm("/usr/bin/env", options);
    const Pixel lightGrey{0xE5, 0xE5, 0xE5};  // xterm's white
    const TwoScreens seen = questionAndMenu(xterm, lightGrey);
    EXPECT_NE(seen.question.text, (Pixel{0xCD, 0xCD, 0x00})) << "brown became yellow";
    EXPECT_GE(contrastOf(seen.question), textModeContrast(kBrown, kWhite));
    EXPECT_GE(contrastOf(seen.menu), textModeContrast(kDarkGrey, kWhite));
    std::cout << "[ contrast ] xterm, 8 colours: question " << contrastOf(seen.question)
              << ":1 (text mode " << textModeContrast(kBrown, kWhite) << ":1), level menu "
              << contrastOf(seen.menu) << ":1 (text mode " << textModeContrast(kDarkGrey, kWhite)
              << ":1)\n";
}

struct EndingCase {
    const char* name;
    int signal;
};

class ChangedColours : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChangedColours, ATerminalThatCanChangeItsColoursShowsTheTextModesAndGetsItsOwnBack) {
    const testing::TempDir dir("szamolas_colors");
    XtermOptions options;
    options.arguments = {"TERM=xterm-8ccc",
                         "TERMINFO=" + eightColorsThatChange(dir.path()).string(), kProgram,
                         "--silent"};
    // Yellow (colour 3) on xterm's white, after the program.
    options.afterwards = "printf '\\033[30;43m                    \\033[0m\\n'";
    XtermDriver xterm("/usr/bin/env", options);
    const Pixel textModeWhite{0xAA, 0xAA, 0xAA};
    const Pixel textModeRed{0xAA, 0x00, 0x00};
    const TwoScreens seen = questionAndMenu(xterm, textModeWhite, textModeRed);
    EXPECT_EQ(seen.question.text, (Pixel{0xAA, 0x55, 0x00})) << "the text mode's brown";
    EXPECT_GE(contrastOf(seen.menu), textModeContrast(kDarkGrey, kWhite));
    // Ended by a signal to it alone, so that the window's shell goes on to
    // the yellow block: an ending one, or a fault, whose handler can only
    // write what was prepared for it.
    const auto pid = xterm.programPid(5s);
    ASSERT_TRUE(pid);
    kill(*pid, GetParam().signal);
    const auto given = xterm.waitFor(
        [](const Picture& picture) {
            const auto colors = textColors(picture);
            return colors && colors->background == Pixel{0xCD, 0xCD, 0x00};
        },
        10s);
    const auto after = textColors(xterm.lastScreenshot());
    EXPECT_TRUE(given) << "xterm's own yellow is not back after the end: "
                       << (after ? hexOf(after->background) : std::string("no colours"));
}

INSTANTIATE_TEST_SUITE_P(Endings, ChangedColours,
                         ::testing::Values(EndingCase{"EndedBySigterm", SIGTERM},
                                           EndingCase{"EndedByAFault", SIGSEGV}),
                         ByName());

}  // namespace
}  // namespace szamolas::e2e
