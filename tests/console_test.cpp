/*
 * Exercises the text console without a real terminal or clock, from number and text helpers up to
 * whole input dialogues. Most console cases build a TestConsole, queue keys, lines or idle time on
 * its backend, then make the console call and compare its result, the screen cells and the virtual
 * time. The script has to be queued before the call that reads it, because a wait that finds it
 * used up throws ScriptExhausted. Each test builds its own objects, but steps inside one test
 * build on each other through the cursor position, the keys still queued and the time already
 * passed.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "palette_reading.h"
#include "process/system_ports.h"
#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::trimmedRow;

struct NumberCase {
    float value;
    const char* text;
};

TEST(NumberFormat, WritesTheShortestFormWithASignPlace) {
    // The switch to exponent form lies between seven and eight digits: 1234567 stays plain, while
    // 12345678 is rounded to seven significant digits as 1.234568E+07. Negative zero takes the
    // blank sign place, not a minus.
    const NumberCase cases[] = {
        {12, " 12"},
        {-3, "-3"},
        {0, " 0"},
        {-0.0f, " 0"},
        {66.6f, " 66.6"},
        {0.5f, " 0.5"},
        {1234567, " 1234567"},
        {12345678, " 1.234568E+07"},
        {1e-7f, " 1E-07"},
        {-1.5e9f, "-1.5E+09"},
        {100, " 100"},
        {49.6f, " 49.6"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(numberText(value), text) << value;
    }
}

TEST(NumberFormat, PrintNumberAddsOneBlank) {
    TestConsole t;
    t.console.printNumber(12);
    t.console.printNumber(-3);
    EXPECT_EQ(trimmedRow(t.console.screen(), 1), " 12 -3");
    // " 12", a blank, "-3" and a blank fill seven columns, so the cursor stands at 8. The trimmed
    // row above cannot show the last blank; only this position proves it.
    EXPECT_EQ(t.console.screen().cursorCol(), 8);
}

// A plain conversion to an integer cuts towards zero and would give -8 for -8.5 and 0 for -0.1.
// The whole number -9 checks that an exact value is not lowered by one more.
TEST(NumberFormat, FloorGoesTowardsMinusInfinity) {
    EXPECT_EQ(floorOf(-8.5f), -9);
    EXPECT_EQ(floorOf(8.5f), 8);
    EXPECT_EQ(floorOf(-9), -9);
    EXPECT_EQ(floorOf(-0.1f), -1);
}

struct ParseCase {
    const char* text;
    std::optional<float> value;
};

TEST(NumberParsing, AcceptsDecimalNumbersOnly) {
    // An empty value means the text must be refused. Blanks around a number are accepted but not
    // inside it, "1e99" is well formed but too large for a float, and the last entry holds digits
    // outside ASCII.
    const ParseCase cases[] = {
        {"12", 12.0f}, {" 7 ", 7.0f},    {"+3", 3.0f},    {"-2.5", -2.5f}, {".5", 0.5f},
        {"5.", 5.0f},  {"1e3", 1000.0f}, {"12.0", 12.0f}, {"1E-2", 0.01f}, {"1e99", {}},
        {"nan", {}},   {"inf", {}},      {"0x10", {}},    {"5-", {}},      {"1,5", {}},
        {"", {}},      {"-", {}},        {".", {}},       {"1e", {}},      {"1 2", {}},
        {"--1", {}},   {"١٢", {}},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parseNumber(text), value) << '"' << text << '"';
    }
}

TEST(Screen, WrapsAfterColumnFortyAndScrollsAtTheBottom) {
    Screen screen;
    screen.setColor(Color::Black, Color::White);
    screen.clear();
    screen.print(std::string(40, 'a'));
    EXPECT_EQ(screen.cursorRow(), 1);  // the wrap waits for the next character
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 2) << "a full line followed by a new line takes one row";
    // Starting on row 2, forty of the 45 characters fill that row and the other five wrap to row
    // 3.
    screen.print(std::string(45, 'b'));
    EXPECT_EQ(screen.rowText(3), "bbbbb" + std::string(35, ' '));

    screen.locate(25, 1);
    screen.print("bottom");
    // Changing the colours after "bottom" is printed lets the row that scrolls in be told apart
    // from the rows already on the screen.
    screen.setColor(Color::Blue, Color::Red);
    screen.newLine();
    EXPECT_EQ(screen.rowText(24).substr(0, 6), "bottom");
    EXPECT_EQ(screen.rowText(1), std::string(40, 'b')) << "row 2 moved up to row 1";
    EXPECT_EQ(screen.cell(25, 1).background(), Color::Red)
        << "the new row takes the current background";
    EXPECT_EQ(screen.cursorRow(), 25);
}

TEST(Screen, ClearsInTheCurrentColoursAndKeepsBlinkPerCell) {
    Screen screen;
    screen.setColor(blinking(Color::Brown), Color::White);
    screen.clear();
    EXPECT_EQ(screen.cell(25, 40).ch, U' ');
    EXPECT_EQ(screen.cell(25, 40).ink(), Color::Brown) << "a blank does not blink";
    EXPECT_EQ(screen.cell(25, 40).background(), Color::White);
    screen.print("ő");
    EXPECT_EQ(screen.cell(1, 1).ch, U'ő');
    EXPECT_EQ(screen.cell(1, 1).ink(), blinking(Color::Brown));
    EXPECT_EQ(screen.cell(1, 1).background(), Color::White);
    EXPECT_EQ(screen.cursorCol(), 2) << "one character, one cell";
}

// Control characters (C0, DEL, C1) take a cell as a blank on the screen and
// are never typed into an entry; the characters next to them are ordinary.
TEST(ControlCharacters, ShowAsBlanksAndAreNotTyped) {
    struct Case {
        char32_t ch;
        bool control;
    };
    // The values sit in pairs on both sides of the range edges, such as 0x1F and 0x20, 0x7E and
    // 0x7F, or 0x9F and 0xA0, so a limit that is off by one fails here.
    const Case kCases[] = {{0x00, true}, {0x1F, true}, {0x20, false}, {0x7E, false}, {0x7F, true},
                           {0x80, true}, {0x9F, true}, {0xA0, false}, {U'ő', false}, {0x09, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<unsigned>(c.ch));
        const std::string text = encodeUtf8(c.ch);
        Screen screen;
        screen.print(text);
        EXPECT_EQ(screen.cell(1, 1).ch, c.control ? U' ' : c.ch);
        EXPECT_EQ(screen.cursorCol(), 2) << "one cell either way";

        TestConsole t;
        // The 7 typed afterwards shows that a dropped control character neither ends the entry nor
        // disturbs what follows it.
        t.backend.keys(text).keys("7\r");
        EXPECT_EQ(t.console.inputLine("", false), c.control ? "7" : text + "7");
    }
}

TEST(Screen, LocateOutsideTheScreenStopsAtItsEdge) {
    Screen screen;
    // Row and column are limited separately: 0 becomes row 1 while 99 becomes column 40.
    screen.locate(0, 99);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorCol(), 40);
    screen.locate(30, -5);
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorCol(), 1);
}

TEST(Text, CountsCharactersNotBytes) {
    EXPECT_EQ(textLength("Saját"), 5);
    // The start counts from 1 and the second number is a length: five characters from the fourth
    // give "34:56". A length past the end is cut short, and a start past the end gives an empty
    // text.
    EXPECT_EQ(midText("12:34:56", 4, 5), "34:56");
    EXPECT_EQ(midText("Saját", 4, 9), "át");
    EXPECT_EQ(midText("abc", 5, 1), "");
    EXPECT_EQ(decodeUtf8("\xff"), std::u32string(1, 0xFFFD));
}

TEST(LineInput, EchoesAndEditsAndEndsOnTheNextRow) {
    TestConsole t;
    // The backspace removes the 2, so the entry becomes 13; the key that types nothing leaves it
    // unchanged.
    t.backend.keys("12\b3").key(Key::other()).keys("\r");
    t.console.locate(5, 3);
    EXPECT_EQ(t.console.inputLine("Kérdés", true), "13");
    EXPECT_EQ(trimmedRow(t.console.screen(), 5), "  Kérdés? 13");
    EXPECT_EQ(t.console.screen().cursorRow(), 6);
    EXPECT_EQ(t.console.screen().cursorCol(), 1);
    EXPECT_TRUE(t.backend.cursorVisible()) << "the cursor shows while a line is typed";
}

TEST(LineInput, StopsAtTheRightEdgeWithoutWrapping) {
    TestConsole t;
    t.backend.line(std::string(30, '7'));
    // From column 30 the entry can use columns 30 to 39, which is ten characters. Column 40 stays
    // blank and the other twenty sevens are dropped.
    t.console.locate(25, 30);
    const std::string typed = t.console.inputLine("", false);
    EXPECT_EQ(typed, std::string(10, '7'));
    // Enter on the bottom row scrolls once, as a new line there does.
    EXPECT_EQ(t.console.screen().rowText(24), std::string(29, ' ') + std::string(10, '7') + " ");
    EXPECT_EQ(t.console.screen().rowText(23), std::string(40, ' ')) << "the entry never wrapped";
}

TEST(LineInput, ReadsAMalformedNumberAgainInTheSamePlace) {
    TestConsole t;
    t.backend.line("12a").line("1e99").line("nan").line("0x10").line("5-").line("42");
    t.console.locate(13, 15);
    EXPECT_EQ(t.console.inputNumber("", true), 42);
    // The refused entries include longer ones than "42", so this row also shows that their
    // leftover characters were erased before the next attempt.
    EXPECT_EQ(trimmedRow(t.console.screen(), 13), std::string(14, ' ') + "? 42");
    EXPECT_EQ(t.console.screen().cursorRow(), 14);
}

TEST(LineInput, ReadsAgainAtTheBottomRowWithoutScrolling) {
    TestConsole t;
    t.backend.line("x").line("7");
    t.console.locate(25, 1);
    EXPECT_EQ(t.console.inputNumber(" ", true), 7);
    EXPECT_EQ(trimmedRow(t.console.screen(), 24), " ? 7") << "accepted, then the screen scrolled";
}

TEST(LineInput, EnterAloneGivesZero) {
    TestConsole t;
    // parseNumber gives no value for an empty text, yet here an empty or blank entry counts as 0
    // and is not asked for again.
    t.backend.line("").line("   ");
    EXPECT_EQ(t.console.inputNumber("", true), 0);
    EXPECT_EQ(t.console.inputNumber("", true), 0);
}

// The lines are typed in order, and the result belongs to the last one; the lines before it have
// to be refused.
struct PairCase {
    std::vector<std::string> lines;
    std::pair<float, float> result;
};

TEST(LineInput, TwoNumbersNeedExactlyOneComma) {
    const PairCase cases[] = {
        {{"3,11"}, {3, 11}},
        {{" -7 , 7 "}, {-7, 7}},
        {{""}, {0, 0}},
        {{"5", "1,2,3", "5,", ",5", "2.5,4.5"}, {2.5f, 4.5f}},
    };
    for (const auto& [lines, result] : cases) {
        TestConsole t;
        for (const auto& line : lines) t.backend.line(line);
        EXPECT_EQ(t.console.inputTwoNumbers(" ", false), result) << lines.back();
        // An empty script proves that every line was read. Had "5" been accepted in the last case,
        // four lines would still be waiting.
        EXPECT_EQ(t.backend.pendingScript(), 0u);
    }
}

TEST(Keys, PollNeverWaitsAndSkipsKeysThatAreNoCharacter) {
    TestConsole t;
    EXPECT_EQ(t.console.pollKey(), "");
    // The virtual clock starts at 1000 seconds, which is the base for the times expected in the
    // tests below.
    EXPECT_EQ(t.backend.virtualNow().count(), 1000) << "no time passed";
    t.backend.key(Key::other()).keys("é");
    EXPECT_EQ(t.console.pollKey(), "é");
    t.backend.key(Key::other()).keys("\r");
    EXPECT_EQ(t.console.waitKey(), "\r");
    // Nothing is left to read, so a wait could never end; the backend throws where a real terminal
    // would block.
    EXPECT_THROW(t.console.waitKey(), ScriptExhausted);
}

TEST(Sleep, AKeyEndsTheWaitAndIsUsedUp) {
    TestConsole t;
    // The x arrives after three of the eight seconds, so the pause ends at 1003 and takes only the
    // x. Once the y has been polled, the second pause runs in full to 1011.
    t.backend.idle(Seconds{3}).keys("xy");
    t.console.sleepSeconds(Seconds{8});
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1003);
    EXPECT_EQ(t.console.pollKey(), "y");
    t.console.sleepSeconds(Seconds{8});
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1011) << "without keys the whole time passes";
}

// Escape, Tab, an arrow or a function key ends the pause as a letter does.
TEST(Sleep, AKeyThatTypesNothingEndsTheWaitToo) {
    TestConsole t;
    t.backend.idle(Seconds{2}).key(Key::other()).keys("y");
    t.console.sleepSeconds(Seconds{8});
    EXPECT_DOUBLE_EQ(t.backend.virtualNow().count(), 1002);
    EXPECT_EQ(t.console.pollKey(), "y");
}

TEST(WaitAnyKey, TakesAKeyThatTypesNothing) {
    TestConsole t;
    t.backend.key(Key::other()).keys("y");
    // waitKey passes over such a key. If this call did the same, it would use up the y and the
    // poll below would find nothing.
    t.console.waitAnyKey();
    EXPECT_EQ(t.console.pollKey(), "y");
}

// Copying would give two screens and two clocks over one terminal.
static_assert(!std::is_copy_constructible_v<Console> && !std::is_copy_assignable_v<Console>);

TEST(Clock, StartsAtTheMachinesTimeOfDayAndMovesWithRealTime) {
    TestBackend backend;
    // This is 37805.5 seconds after midnight. The clock text drops the half second, while
    // secondsSinceMidnight keeps it.
    backend.setTimeOfDay(Seconds{10 * 3600 + 30 * 60 + 5.5});
    Console console(backend.ports());
    EXPECT_EQ(console.readClock(), "10:30:05");
    EXPECT_FLOAT_EQ(console.secondsSinceMidnight(), 37805.5f);

    console.setClock("00:00:00");
    console.sleepSeconds(Seconds{65});
    EXPECT_EQ(console.readClock(), "00:01:05");

    console.setClock("23:59:58");
    console.sleepSeconds(Seconds{3});
    EXPECT_EQ(console.readClock(), "00:00:01") << "the day wraps";

    // The texts cover fields out of range, a one-digit hour, wrong separators and a trailing
    // blank; the two-digit form has to match exactly.
    for (const char* malformed :
         {"nonsense", "24:00:00", "12:60:00", "12:00:60", "1:00:00", "12-00-00", "12:00:00 ", ""}) {
        EXPECT_THROW(console.setClock(malformed), std::invalid_argument) << malformed;
    }
    EXPECT_EQ(console.readClock(), "00:00:01") << "a malformed text changes nothing";
}

TEST(Random, SystemGeneratorStaysInTheUnitInterval) {
    SystemRandom random;
    random.seed(42);
    double sum = 0;
    float largest = 0;
    constexpr int kDraws = 1'000'000;
    for (int i = 0; i < kDraws; ++i) {
        const float r = random.next();
        // ASSERT stops at the first bad draw, where EXPECT could report up to a million. The upper
        // bound excludes 1 itself, which rounding to float can otherwise produce.
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        largest = std::max(largest, r);
        sum += r;
    }
    // The mean of a million uniform draws strays by about 0.0003, so 0.002 leaves ample room. The
    // fixed seed makes the outcome repeatable.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.002);
    EXPECT_GT(largest, 0.999f);
}

TEST(Random, SameSeedSameSequence) {
    SystemRandom a, b;
    a.seed(7);
    b.seed(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(Tones, ArePacedOnOneContinuousTimeline) {
    TestConsole t;
    t.console.playTone(264, Ticks{2.6});
    // A tone of 0 Hz is still recorded and still takes its time. The two lengths add up to 2.725
    // ticks at 18.2 ticks a second, with no rounding to whole ticks.
    t.console.playTone(0, Ticks{0.125});
    ASSERT_EQ(t.backend.tones().size(), 2u);
    EXPECT_EQ(t.backend.tones()[0].hz, 264);
    EXPECT_NEAR(t.backend.tones()[0].length.count(), 2.6 / 18.2, 1e-12);
    EXPECT_NEAR(t.backend.virtualNow().count() - 1000, 2.725 / 18.2, 1e-9);
}

// Each name stands for the text mode's own number and colour.
TEST(Colors, EachNameIsItsTextModeNumberAndColour) {
    struct Named {
        Color color;
        int number;
        int rgb;
    };
    const Named kNamed[] = {
        {Color::Black, 0, 0x000000},        {Color::Blue, 1, 0x0000AA},
        {Color::Green, 2, 0x00AA00},        {Color::Cyan, 3, 0x00AAAA},
        {Color::Red, 4, 0xAA0000},          {Color::Magenta, 5, 0xAA00AA},
        {Color::Brown, 6, 0xAA5500},        {Color::White, 7, 0xAAAAAA},
        {Color::DarkGrey, 8, 0x555555},     {Color::BrightBlue, 9, 0x5555FF},
        {Color::BrightGreen, 10, 0x55FF55}, {Color::BrightCyan, 11, 0x55FFFF},
        {Color::BrightRed, 12, 0xFF5555},   {Color::BrightMagenta, 13, 0xFF55FF},
        {Color::Yellow, 14, 0xFFFF55},      {Color::BrightWhite, 15, 0xFFFFFF},
    };
    for (const Named& named : kNamed) {
        EXPECT_EQ(colorNumber(named.color), named.number);
        const Rgb rgb = textModeRgb(colorNumber(named.color));
        EXPECT_EQ((rgb.r << 16) | (rgb.g << 8) | rgb.b, named.rgb) << named.number;
    }
    Screen screen;
    screen.setColor(blinking(Color::DarkGrey), Color::BrightWhite);
    screen.print("x");
    // Blinking is kept as a flag of its own, so the ink stays number 8, and the bright background
    // is stored unchanged as 15.
    EXPECT_EQ(screen.cell(1, 1), (Cell{U'x', 8, 15, true}));
}

TEST(Palette, BrownStaysBrownAndEveryColourIsDistinctIn256Colours) {
    const int brown = colorNumber(Color::Brown);
    const int yellow = colorNumber(Color::Yellow);
    EXPECT_EQ(terminalColor(brown, 256), 130);
    EXPECT_EQ(terminalColor(brown, 16), 3);
    EXPECT_EQ(terminalColor(yellow, 16), 11);
    // With eight colours the bright half falls onto the dark half, 11 becoming 3, so yellow and
    // brown can no longer be told apart.
    EXPECT_EQ(terminalColor(yellow, 8), 3);
    EXPECT_EQ(terminalColor(colorNumber(Color::Blue), 8), 4) << "text-mode blue is ANSI colour 4";
    EXPECT_EQ(terminalColor(brown, 1 << 24), 0xAA5500);
    for (int color = 0; color < kColorCount; ++color) {
        // Mapping each colour there and back also proves that no two share an entry, since one
        // entry could not lead back to both.
        EXPECT_EQ(textModeColorOf256(terminalColor(color, 256)), color);
    }
    // A bright background is shown as its dark counterpart, 15 as 7, although the cell itself
    // keeps 15.
    EXPECT_EQ(shownBackground(colorNumber(Color::BrightWhite)), colorNumber(Color::White));
}

}  // namespace
}  // namespace szamolas
