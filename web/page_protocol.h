// The messages between the pupil's page and its session, each one JSON text
// frame. The page sends keys and the pupil's name; the session sends the rows
// of the screen that changed, the tones of the tune and the end. Whatever the
// page sends is checked here, and anything but these shapes is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/durations.h"
#include "console/ports.h"
#include "screen/screen.h"

namespace szamolas {

// The longest message a page may send; a name fits many times over.
inline constexpr size_t kMaxPageMessage = 1024;

struct NameGiven {
    std::string name;
};

// {"key":"char","text":"é"}, {"key":"enter"}, {"key":"backspace"},
// {"key":"other"}, or {"name":"Kiss Anna"}.
using PageMessage = std::variant<Key, NameGiven>;

// Empty for anything else: bad JSON, other fields, a "char" that is not one
// printable Unicode character.
std::optional<PageMessage> decodePageMessage(std::string_view text);

// The screen as the page shows it: which rows and cursor it has.
struct ShownPage {
    Screen screen;
    std::optional<std::pair<int, int>> cursor;  // row, column; empty when hidden
    bool painted = false;                       // the page has rows at all
};

// {"rows":[[row,[[text,style],...]],...],"cursor":[row,col]|null}: the rows
// that differ from `shown`, each as runs of one style (fg + 16 * shown bg +
// 256 * blink). Empty when nothing changed. Updates `shown`.
std::optional<std::string> encodeScreen(ShownPage& shown, const Screen& screen, bool cursorVisible);

// Sent once, before the first screen: {"palette":["#000000",...]}.
std::string encodePalette();
// {"tone":[hz,seconds]}: played right after the tone before it.
std::string encodeTone(int hz, Seconds length);
// {"soundEnd":true}: no tone follows for now.
std::string encodeSoundEnd();
// {"nameProblem":"..."}: the name cannot stand in the record.
std::string encodeNameProblem(const std::string& why);
// {"ended":true}: the program has ended; the last screen stays.
std::string encodeEnded();

}  // namespace szamolas
