#include "terminal/screen_placement.h"

#include <string_view>

#include "screen/screen.h"

namespace szamolas {

namespace {

std::string_view valueOf(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

bool isSet(const EnvironmentLookup& environment, const char* name) {
    return !valueOf(environment, name).empty();
}

// A multiplexer draws its own screen and never a double-width line, whatever
// the terminal outside it can do; its variables, or a terminal type that is
// not xterm's kind, mean the variables below may be inherited from elsewhere.
bool behindSomethingElse(const EnvironmentLookup& environment) {
    const std::string_view term = valueOf(environment, "TERM");
    if (isSet(environment, "TMUX") || isSet(environment, "STY")) return true;
    const bool xtermKind = term.starts_with("xterm") || term.starts_with("mlterm");
    if (!xtermKind || term.starts_with("xterm-kitty") || term.starts_with("xterm-ghostty")) {
        return true;
    }
    // Terminals started from one of the known ones inherit its variables;
    // these set their own. The VTE terminals (GNOME Terminal and its kin)
    // ignore ESC # 6.
    if (isSet(environment, "VTE_VERSION") || isSet(environment, "KITTY_WINDOW_ID") ||
        isSet(environment, "ALACRITTY_WINDOW_ID")) {
        return true;
    }
    const std::string_view program = valueOf(environment, "TERM_PROGRAM");
    return !program.empty() && program != "mintty";
}

// Each of these terminals sets the variable in the shells it starts, and
// draws ESC # 6 lines.
bool knownToDrawDoubleWidth(const EnvironmentLookup& environment) {
    return isSet(environment, "XTERM_VERSION") ||    // xterm
           isSet(environment, "MLTERM") ||           // mlterm
           isSet(environment, "KONSOLE_VERSION") ||  // Konsole
           isSet(environment, "WT_SESSION") ||       // Windows Terminal
           valueOf(environment, "TERM_PROGRAM") == "mintty";
}

}  // namespace

CellLook resolveCellLook(CellLook asked, const EnvironmentLookup& environment) {
    if (asked != CellLook::Detect) return asked;
    if (behindSomethingElse(environment)) return CellLook::Single;
    return knownToDrawDoubleWidth(environment) ? CellLook::Double : CellLook::Single;
}

ScreenPlacement placeScreen(CellLook look, int rows, int cols) {
    ScreenPlacement placement;
    if (rows < Screen::kRows || cols < Screen::kCols) return placement;
    placement.fits = true;
    placement.top = (rows - Screen::kRows) / 2;
    if (look == CellLook::Double && cols >= 2 * Screen::kCols) {
        // A double-width line has cols / 2 wide columns; 40 of them centred.
        placement.doubleWidth = true;
        placement.left = (cols / 2 - Screen::kCols) / 2;
    } else {
        placement.left = (cols - Screen::kCols) / 2;
    }
    return placement;
}

}  // namespace szamolas
