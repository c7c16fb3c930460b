/*
 * Turns the page's JSON text into keys and names, and the session's screens, tones and notices
 * into JSON text. Incoming text must pass a size limit, a parse and a check of its exact fields,
 * so a caller gets a whole message or nothing. Outgoing screens are compared with the caller's
 * ShownPage, which is updated whenever a message is returned; each one must therefore reach the
 * page, in order, or later differences are taken from a screen it does not have.
 */
#include "web/page_protocol.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "screen/palette.h"
#include "screen/text.h"
#include "web/json_text.h"

namespace szamolas {

namespace {

using nlohmann::json;

// One Unicode scalar that types text: valid UTF-8, no control character.
bool isOnePrintableCharacter(const std::string& text) {
    const std::u32string decoded = decodeUtf8(text);
    // Encoding the character again must give the same bytes, so text that decoding altered is
    // refused. "é" passes as two bytes but one character; "ab" fails.
    return decoded.size() == 1 && encodeUtf8(decoded) == text && decoded[0] != 0xFFFD &&
           !isControlCharacter(decoded[0]);
}

std::optional<PageMessage> decodeKey(const json& message) {
    const auto& kind = message.at("key");
    if (!kind.is_string()) return std::nullopt;
    const std::string& name = kind.get_ref<const std::string&>();
    if (name == "char") {
        // Two fields, of which one is "key" and one "text", leave no room for an extra one.
        if (message.size() != 2 || !message.contains("text")) return std::nullopt;
        const auto& text = message.at("text");
        if (!text.is_string() || !isOnePrintableCharacter(text.get_ref<const std::string&>())) {
            return std::nullopt;
        }
        return Key::character(text.get<std::string>());
    }
    if (message.size() != 1) return std::nullopt;
    if (name == "enter") return Key::enter();
    if (name == "backspace") return Key::backspace();
    if (name == "other") return Key::other();
    return std::nullopt;
}

// Foreground 14 on a shown background of 1, blinking, gives 14 + 16 + 256 = 286.
int styleOf(const Cell& cell) {
    return cell.fg + 16 * shownBackground(cell.bg) + (cell.blink ? 256 : 0);
}

json rowRuns(const Screen& screen, int row) {
    json runs = json::array();
    std::u32string text;
    int style = styleOf(screen.cell(row, 1));
    for (int col = 1; col <= Screen::kCols; ++col) {
        const Cell& cell = screen.cell(row, col);
        if (styleOf(cell) != style) {
            runs.push_back({encodeUtf8(text), style});
            text.clear();
            style = styleOf(cell);
        }
        text += cell.ch;
    }
    // The last run is still open when the loop ends; a row of one style is sent by this line
    // alone.
    runs.push_back({encodeUtf8(text), style});
    return runs;
}

bool sameRow(const Screen& a, const Screen& b, int row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
        if (!(a.cell(row, col) == b.cell(row, col))) return false;
    }
    return true;
}

}  // namespace

std::optional<PageMessage> decodePageMessage(std::string_view text) {
    if (text.size() > kMaxPageMessage) return std::nullopt;
    // Bad JSON gives a discarded value instead of an exception, and the object check below refuses
    // it.
    const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return std::nullopt;
    if (message.contains("key")) return decodeKey(message);
    if (message.size() == 1 && message.contains("name")) {
        const auto& name = message.at("name");
        if (!name.is_string()) return std::nullopt;
        return NameGiven{name.get<std::string>()};
    }
    return std::nullopt;
}

std::optional<std::string> encodeScreen(ShownPage& shown, const Screen& screen,
                                        bool cursorVisible) {
    // An array from the start, so that a message for a moved cursor alone carries [] and not null.
    json rows = json::array();
    for (int row = 1; row <= Screen::kRows; ++row) {
        if (shown.painted && sameRow(shown.screen, screen, row)) continue;
        rows.push_back({row, rowRuns(screen, row)});
    }
    std::optional<std::pair<int, int>> cursor;
    if (cursorVisible) cursor = {screen.cursorRow(), screen.cursorCol()};
    if (rows.empty() && cursor == shown.cursor) return std::nullopt;
    shown.screen = screen;
    shown.cursor = cursor;
    shown.painted = true;
    json message = {{"rows", rows}, {"cursor", nullptr}};
    if (cursor) message["cursor"] = {cursor->first, cursor->second};
    return jsonText(message);
}

std::string encodePalette() {
    json colours = json::array();
    for (int color = 0; color < 16; ++color) {
        const Rgb rgb = textModeRgb(color);
        // Room for "#", six hex digits and the closing zero.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
        colours.push_back(hex);
    }
    return json{{"palette", colours}}.dump();
}

std::string encodeTone(int hz, Seconds length) {
    return json{{"tone", {hz, length.count()}}}.dump();
}

std::string encodeSoundEnd() {
    return json{{"soundEnd", true}}.dump();
}

std::string encodeNameProblem(const std::string& why) {
    return jsonText(json{{"nameProblem", why}});
}

std::string encodeEnded() {
    return json{{"ended", true}}.dump();
}

}  // namespace szamolas
