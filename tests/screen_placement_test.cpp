/*
 * Checks two decisions about drawing a screen in a terminal: which cell look to use, and where the
 * screen then goes. resolveCellLook gets its variables through a lookup function, so the cases
 * hand it made-up ones in place of the process environment. placeScreen takes the look and the
 * terminal size as plain arguments. Both are driven by tables, so a new terminal or size is one
 * more row.
 */
#include "terminal/screen_placement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace szamolas {
namespace {

struct DetectionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::map<std::string, std::string> environment;
    CellLook expected;
};

// Runs the detection with the map as its environment. A missing name gives nullptr, as getenv
// does, while a variable set to nothing gives an empty string, so the two stay distinct. The
// pointers stay good because the map outlives the call.
CellLook detectIn(const std::map<std::string, std::string>& environment) {
    return resolveCellLook(CellLook::Detect, [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

// Double needs the mark of a known terminal and nothing that contradicts it. Many Single cases
// take a Double one and add a single variable: Xterm256 is Double, and the same environment with
// TMUX set, InsideTmux, is Single. A missing TERM or an empty mark gives Single as well.
const std::vector<DetectionCase> kDetectionCases = {
    {"Xterm", {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, CellLook::Double},
    {"Xterm256", {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}}, CellLook::Double},
    {"Vte", {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, CellLook::Single},
    {"VteFromXterm",
     {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"VTE_VERSION", "7006"}},
     CellLook::Single},
    {"Konsole", {{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}}, CellLook::Double},
    {"Mlterm", {{"TERM", "xterm"}, {"MLTERM", "3.9.3"}}, CellLook::Double},
    {"MltermTerm", {{"TERM", "mlterm"}, {"MLTERM", "3.9.3"}}, CellLook::Double},
    {"MltermInsideTmux",
     {{"TERM", "tmux-256color"}, {"MLTERM", "3.9.3"}, {"TMUX", "/tmp/t,1,0"}},
     CellLook::Single},
    {"MltermTermWithoutMlterm", {{"TERM", "mlterm"}}, CellLook::Single},
    {"WindowsTerminal", {{"TERM", "xterm-256color"}, {"WT_SESSION", "a-b-c"}}, CellLook::Double},
    {"Mintty", {{"TERM", "xterm"}, {"TERM_PROGRAM", "mintty"}}, CellLook::Double},
    {"NothingKnown", {{"TERM", "xterm-256color"}}, CellLook::Single},
    {"EmptyVariable", {{"TERM", "xterm"}, {"XTERM_VERSION", ""}}, CellLook::Single},
    {"NoTerm", {{"XTERM_VERSION", "XTerm(379)"}}, CellLook::Single},
    {"InsideTmux",
     {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"TMUX", "/tmp/t,1,0"}},
     CellLook::Single},
    {"TmuxTerm", {{"TERM", "tmux-256color"}, {"XTERM_VERSION", "XTerm(379)"}}, CellLook::Single},
    {"InsideScreen",
     {{"TERM", "xterm"}, {"KONSOLE_VERSION", "221203"}, {"STY", "123.pts-1.host"}},
     CellLook::Single},
    {"ScreenTerm",
     {{"TERM", "screen.xterm-256color"}, {"KONSOLE_VERSION", "221203"}},
     CellLook::Single},
    {"TmuxProgram",
     {{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}, {"TERM_PROGRAM", "tmux"}},
     CellLook::Single},
    {"OtherProgram",
     {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"TERM_PROGRAM", "WezTerm"}},
     CellLook::Single},
    {"KittyFromXterm",
     {{"TERM", "xterm-kitty"}, {"XTERM_VERSION", "XTerm(379)"}},
     CellLook::Single},
    {"KittyWindow",
     {{"TERM", "xterm-256color"}, {"XTERM_VERSION", "XTerm(379)"}, {"KITTY_WINDOW_ID", "1"}},
     CellLook::Single},
    {"AlacrittyWindow",
     {{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}, {"ALACRITTY_WINDOW_ID", "7"}},
     CellLook::Single},
    {"Linux", {{"TERM", "linux"}, {"XTERM_VERSION", "XTerm(379)"}}, CellLook::Single},
};

class CellLookDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(CellLookDetection, ChoosesDoubleOnlyWhereKnown) {
    EXPECT_EQ(detectIn(GetParam().environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Environments, CellLookDetection, ::testing::ValuesIn(kDetectionCases),
                         [](const auto& param) { return param.param.name; });

// Tmux is paired with Double and xterm with Single, the opposite of what the table expects from
// Detect, so running the detection in spite of the asked look would fail here.
TEST(CellLookDetection, AnAskedLookIsKept) {
    const auto tmux = [](const char* name) -> const char* {
        // Made a string first, because == on two char pointers would compare addresses.
        return std::string(name) == "TMUX" ? "/tmp/t,1,0" : nullptr;
    };
    const auto xterm = [](const char* name) -> const char* {
        const std::string n(name);
        return n == "TERM" ? "xterm" : n == "XTERM_VERSION" ? "XTerm(379)" : nullptr;
    };
    EXPECT_EQ(resolveCellLook(CellLook::Double, tmux), CellLook::Double);
    EXPECT_EQ(resolveCellLook(CellLook::Single, xterm), CellLook::Single);
}

struct PlacementCase {
    CellLook look;
    int rows, cols;
    // The braces fill it as fits, doubleWidth, top, left. left counts columns of the look chosen,
    // so wide ones when doubleWidth is true.
    ScreenPlacement expected;
};

// The expected offsets are half the space left over by 25 rows and 40 columns, rounded down. In
// the single look 31 rows and 101 columns leave 6 and 61, hence top 3 and left 30. In the double
// look 83 columns make 41 wide ones, and the one to spare gives left 0.
TEST(ScreenPlacement, CentresEachLook) {
    const PlacementCase cases[] = {
        {CellLook::Single, 25, 40, {true, false, 0, 0}},
        {CellLook::Single, 25, 80, {true, false, 0, 20}},
        {CellLook::Single, 30, 100, {true, false, 2, 30}},
        {CellLook::Single, 31, 101, {true, false, 3, 30}},
        // Wide columns: 40 of 50 leave 5 on each side, 10 terminal columns.
        {CellLook::Double, 30, 100, {true, true, 2, 5}},
        {CellLook::Double, 25, 80, {true, true, 0, 0}},
        {CellLook::Double, 25, 83, {true, true, 0, 0}},
        {CellLook::Double, 50, 160, {true, true, 12, 20}},
        // Too narrow for 40 wide columns: the single look.
        {CellLook::Double, 25, 79, {true, false, 0, 19}},
        {CellLook::Double, 24, 100, {false, false, 0, 0}},
        {CellLook::Single, 25, 39, {false, false, 0, 0}},
    };
    for (const PlacementCase& c : cases) {
        const ScreenPlacement got = placeScreen(c.look, c.rows, c.cols);
        // Puts columns before rows, the other way round from the table: the second case reads
        // "80x25 single".
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                     (c.look == CellLook::Double ? " double" : " single"));
        EXPECT_EQ(got.fits, c.expected.fits);
        EXPECT_EQ(got.doubleWidth, c.expected.doubleWidth);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.left, c.expected.left);
    }
}

}  // namespace
}  // namespace szamolas
