// The messages between the page and its session: what the page may send,
// and the screen as the page is sent it.
#include "web/page_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace szamolas {
namespace {

using nlohmann::json;

// Checks both directions of the protocol on plain strings. decodePageMessage() turns a text into a
// Key or a NameGiven or refuses it; for a case, `refused` is read first, then `key`, and with
// neither set a name is expected. The encode functions give JSON, which is mostly parsed before it
// is compared, so that spacing and the order of fields do not matter. ShownPage is the memory
// between calls of encodeScreen(), which sends only what differs from it, so a test keeps one for
// as long as it means the same page.
struct MessageCase {
    std::string name;
    std::string text;
    std::optional<Key::Kind> key;  // empty: a name, or refused (see `name`)
    std::string typed;             // the character, or the name
    bool refused;
};

class PageMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PageMessages, AreTakenOrRefused) {
    const MessageCase& c = GetParam();
    const auto message = decodePageMessage(c.text);
    if (c.refused) {
        EXPECT_FALSE(message) << c.text;
        return;
    }
    ASSERT_TRUE(message) << c.text;
    if (c.key) {
        // std::get throws when the variant holds the other kind, so the case has to stop here if
        // it does.
        ASSERT_TRUE(std::holds_alternative<Key>(*message));
        EXPECT_EQ(std::get<Key>(*message).kind, *c.key);
        EXPECT_EQ(std::get<Key>(*message).text, c.typed);
    } else {
        ASSERT_TRUE(std::holds_alternative<NameGiven>(*message));
        EXPECT_EQ(std::get<NameGiven>(*message).name, c.typed);
    }
}

using K = Key::Kind;

// A key's text is counted in characters, not bytes: ő takes two bytes in UTF-8 and the emoji four,
// and each is one key. Control characters are refused even when written as JSON escapes, and so is
// U+FFFD, which decoders put in place of broken text. A field beyond those a message needs spoils
// it. The last case is well-formed JSON with a name of 2000 letters, so its length is what refuses
// it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageMessages,
    ::testing::Values(
        MessageCase{"digit", R"({"key":"char","text":"7"})", K::Character, "7", false},
        MessageCase{"letterWithAccent", R"({"key":"char","text":"ő"})", K::Character, "ő", false},
        MessageCase{"escapedLetter", R"({"key":"char","text":"\u00e9"})", K::Character, "é", false},
        MessageCase{"astral", R"({"key":"char","text":"😀"})", K::Character, "😀", false},
        MessageCase{"blank", R"({"key":"char","text":" "})", K::Character, " ", false},
        MessageCase{"enter", R"({"key":"enter"})", K::Enter, "", false},
        MessageCase{"backspace", R"({"key":"backspace"})", K::Backspace, "", false},
        MessageCase{"other", R"({"key":"other"})", K::Other, "", false},
        MessageCase{"name", R"({"name":"Kiss Anna"})", std::nullopt, "Kiss Anna", false},
        MessageCase{"twoCharacters", R"({"key":"char","text":"12"})", std::nullopt, "", true},
        MessageCase{"noCharacter", R"({"key":"char","text":""})", std::nullopt, "", true},
        MessageCase{"controlCharacter", R"({"key":"char","text":"\u001b"})", std::nullopt, "",
                    true},
        MessageCase{"lineBreak", R"({"key":"char","text":"\n"})", std::nullopt, "", true},
        MessageCase{"c1Control", R"({"key":"char","text":"\u0085"})", std::nullopt, "", true},
        MessageCase{"loneSurrogate", R"({"key":"char","text":"\ud800"})", std::nullopt, "", true},
        MessageCase{"replacementCharacter", R"({"key":"char","text":"\ufffd"})", std::nullopt, "",
                    true},
        MessageCase{"characterWithoutText", R"({"key":"char"})", std::nullopt, "", true},
        MessageCase{"textNotString", R"({"key":"char","text":7})", std::nullopt, "", true},
        MessageCase{"extraField", R"({"key":"enter","x":1})", std::nullopt, "", true},
        MessageCase{"unknownKey", R"({"key":"f1"})", std::nullopt, "", true},
        MessageCase{"keyNotString", R"({"key":13})", std::nullopt, "", true},
        MessageCase{"nameNotString", R"({"name":["a"]})", std::nullopt, "", true},
        MessageCase{"nameWithMore", R"({"name":"a","b":1})", std::nullopt, "", true},
        MessageCase{"array", R"(["enter"])", std::nullopt, "", true},
        MessageCase{"notJson", "enter", std::nullopt, "", true},
        MessageCase{"cutShort", R"({"key":"ent)", std::nullopt, "", true},
        MessageCase{"empty", "", std::nullopt, "", true},
        MessageCase{"tooLong", R"({"name":")" + std::string(2000, 'a') + R"("})", std::nullopt, "",
                    true}),
    [](const auto& tested) { return tested.param.name; });

Screen titleScreen() {
    Screen screen;
    screen.setColor(Color::Black, Color::White);
    // Fills the screen with the colours set just before, so the order of the two calls matters: it
    // makes the blank rows black on white.
    screen.clear();
    screen.setColor(Color::Red, Color::White);
    // Counted from 1. Eight blanks stand before column 9, the text takes 24 characters, and eight
    // more blanks fill the row of 40.
    screen.locate(12, 9);
    screen.print(" Számolási készségmérés ");
    return screen;
}

TEST(EncodeScreen, FirstScreenSendsEveryRowAsRunsOfOneStyle) {
    ShownPage shown;
    const auto message = encodeScreen(shown, titleScreen(), false);
    ASSERT_TRUE(message);
    const json sent = json::parse(*message);
    ASSERT_EQ(sent["rows"].size(), 25u);
    EXPECT_TRUE(sent["cursor"].is_null());
    // A style is the foreground plus 16 times the background, so black on white is 0 + 112 and red
    // on white 4 + 112. Blinking adds 256, as a later test shows.
    const int blackOnWhite = 0 + 16 * 7;
    const int redOnWhite = 4 + 16 * 7;
    EXPECT_EQ(sent["rows"][0], json::parse(R"([1, [[")" + std::string(40, ' ') + R"(", )" +
                                           std::to_string(blackOnWhite) + "]]]"));
    // The array counts from 0 but the row number sent with each entry from 1, so row 12 is at
    // index 11.
    EXPECT_EQ(sent["rows"][11], json::parse(R"([12, [["        ", 112],
                                                      [" Számolási készségmérés ", 116],
                                                      ["        ", 112]]])"));
    EXPECT_EQ(blackOnWhite, 112);
    EXPECT_EQ(redOnWhite, 116);
}

TEST(EncodeScreen, SendsOnlyWhatChanged) {
    ShownPage shown;
    Screen screen = titleScreen();
    ASSERT_TRUE(encodeScreen(shown, screen, false));
    // The call above brought `shown` up to date, so there is no message at all, rather than one
    // with no rows.
    EXPECT_FALSE(encodeScreen(shown, screen, false)) << "nothing changed";

    screen.setColor(blinking(Color::Brown), Color::BrightWhite);
    screen.locate(13, 16);
    screen.print("I");
    const json sent = json::parse(*encodeScreen(shown, screen, false));
    ASSERT_EQ(sent["rows"].size(), 1u);
    EXPECT_EQ(sent["rows"][0][0], 13);
    // A background of 15 is shown as its dark form, as the text mode shows it.
    EXPECT_EQ(sent["rows"][0][1][1], json({"I", 6 + 16 * 7 + 256}));

    const json cursorOnly = json::parse(*encodeScreen(shown, screen, true));
    EXPECT_TRUE(cursorOnly["rows"].empty());
    EXPECT_EQ(cursorOnly["cursor"], json({13, 17}));
    EXPECT_FALSE(encodeScreen(shown, screen, true));
}

TEST(Palette, IsTheTextModesSixteenColours) {
    const json sent = json::parse(encodePalette());
    // A colour's place in this list is its number in the styles above: 4 is the red #AA0000, 6 the
    // brown #AA5500 and 7 the white #AAAAAA. Changing the order would recolour each screen sent.
    EXPECT_EQ(sent["palette"],
              json({"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500",
                    "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF",
                    "#FFFF55", "#FFFFFF"}));
}

TEST(Messages, ToneAndEnds) {
    // Parsed before comparing, so the pitch may be written as 264 or 264.0. The two end messages
    // below have no such freedom and are compared as text.
    EXPECT_EQ(json::parse(encodeTone(264, Seconds(0.25))), json::parse(R"({"tone":[264,0.25]})"));
    EXPECT_EQ(encodeSoundEnd(), R"({"soundEnd":true})");
    EXPECT_EQ(encodeEnded(), R"({"ended":true})");
    EXPECT_EQ(json::parse(encodeNameProblem("a név nem lehet üres"))["nameProblem"],
              "a név nem lehet üres");
}

}  // namespace
}  // namespace szamolas
