/*
 * Runs the text screen, line input, tunes and the program's own clock over the four ports.
 * Printing changes only the screen model; the terminal sees it when a wait begins, through show(),
 * or during a tone, through playTone(). With a speaker that lags, playTone() holds a changed
 * screen back until its sound is heard, and the next show() replaces whatever is still held. The
 * time of day is worked out from the monotonic clock, the time read at the start and an offset
 * that setClock() sets.
 */
#include "console/console.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace szamolas {

namespace {

constexpr double kSecondsPerDay = 86400;
// A tone that starts this soon after the previous one ended joins it without
// a gap on the timeline, so that waking late never adds up over a tune.
constexpr Seconds kToneJoinSlack{0.5};
// A speaker reporting more than this is believed only this far.
constexpr Seconds kMaxSoundLag{1.0};

// Compares cells alone: a cursor that has merely moved does not count as a change. Rows and
// columns count from 1.
bool sameCells(const Screen& a, const Screen& b) {
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int col = 1; col <= Screen::kCols; ++col) {
            if (!(a.cell(row, col) == b.cell(row, col))) return false;
        }
    }
    return true;
}

bool isPrintable(char32_t ch) {
    return !isControlCharacter(ch) && ch != 0xFFFD;
}

// The text a question compares a key with; empty for keys that no question takes.
std::string keyText(const Key& key) {
    switch (key.kind) {
        case Key::Kind::Character:
            return key.text;
        case Key::Kind::Enter:
            return "\r";
        case Key::Kind::Backspace:
            return "\b";
        case Key::Kind::Other:
            return {};
    }
    return {};
}

// Empty when fewer than two characters are left at `at` or either is no digit: in "09:30:00",
// position 3 gives 30 and position 2 gives nothing.
std::optional<int> twoDigits(std::string_view text, size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

// Both clocks are read together, since later times of day are this one local reading plus the
// monotonic time elapsed.
Console::Console(ConsolePorts ports) : ports_(ports) {
    monotonicStart_ = ports_.clock.now();
    dayStart_ = ports_.clock.localTimeOfDay();
    toneEnd_ = monotonicStart_;
}

void Console::setTextMode() {
    screen_.setColor(Color::White, Color::Black);
    screen_.clear();
}

void Console::printLine(std::string_view text) {
    screen_.print(text);
    screen_.newLine();
}

void Console::printNumber(float x) {
    print(numberText(x) + " ");
}

void Console::printNumberLine(float x) {
    printLine(numberText(x) + " ");
}

// Called before every wait but a tone's: the sound has ended for now.
void Console::show(bool cursorVisible) {
    // The flag lets endSound() through once per run of tones, however many waits follow.
    if (sounding_) {
        ports_.speaker.endSound();
        sounding_ = false;
    }
    ports_.terminal.show(screen_, cursorVisible);
    handedScreen_ = screen_;
    // The current screen is newer than one held back for a tone, so the held one must not appear
    // later and overwrite it.
    delayedShow_.reset();
}

std::string Console::pollKey() {
    show(false);
    // Keys without text are used up on the way to the first one that has some; keys behind that
    // one stay queued.
    while (const auto key = ports_.terminal.readKey(Seconds::zero())) {
        std::string text = keyText(*key);
        if (!text.empty()) return text;
    }
    return {};
}

std::string Console::waitKey() {
    for (;;) {
        show(false);
        const auto key = ports_.terminal.readKey(std::nullopt);
        if (!key) continue;
        std::string text = keyText(*key);
        if (!text.empty()) return text;
    }
}

std::string Console::editLine() {
    const int row = screen_.cursorRow();
    const int startCol = screen_.cursorCol();
    // The entry stops one column short of the edge: the cursor keeps a cell of
    // its own and the line never wraps or scrolls.
    const size_t capacity = static_cast<size_t>(Screen::kCols - startCol);
    // Kept as code points, so that one Backspace removes one whole character even where its UTF-8
    // takes several bytes.
    std::u32string typed;
    for (;;) {
        show(true);
        const auto key = ports_.terminal.readKey(std::nullopt);
        if (!key) continue;
        if (key->kind == Key::Kind::Enter) break;
        // The cell is blanked by printing a space, which moves the cursor on, hence the second
        // locate. On an empty entry Backspace does nothing, so the prompt cannot be eaten.
        if (key->kind == Key::Kind::Backspace && !typed.empty()) {
            typed.pop_back();
            screen_.locate(row, startCol + static_cast<int>(typed.size()));
            screen_.print(U" ");
            screen_.locate(row, startCol + static_cast<int>(typed.size()));
        }
        if (key->kind == Key::Kind::Character) {
            for (char32_t ch : decodeUtf8(key->text)) {
                // Characters beyond the capacity are dropped, and the entry goes on. With 40
                // columns and a start in column 11, 29 characters fit, in columns 11 to 39.
                if (!isPrintable(ch) || typed.size() >= capacity) continue;
                typed.push_back(ch);
                screen_.print(std::u32string(1, ch));
            }
        }
    }
    return encodeUtf8(typed);
}

// `parse` returns an optional: a value ends the input, an empty one has the line read again.
template <typename Parse>
auto Console::inputParsed(std::string_view prompt, bool questionMark, Parse parse) {
    print(prompt);
    if (questionMark) print("? ");
    // A prompt that exactly fills its row leaves the wrap pending. It is carried out before the
    // position is read, as editLine() and the wiping both count from that position.
    if (screen_.wrapPending()) screen_.newLine();
    const int row = screen_.cursorRow();
    const int col = screen_.cursorCol();
    for (;;) {
        const std::string text = editLine();
        if (auto value = parse(text)) {
            screen_.newLine();
            return *value;
        }
        // Refused: wipe the entry and read it again in the same place.
        screen_.locate(row, col);
        screen_.print(std::u32string(static_cast<size_t>(textLength(text)), U' '));
        screen_.locate(row, col);
    }
}

std::string Console::inputLine(std::string_view prompt, bool questionMark) {
    return inputParsed(prompt, questionMark,
                       [](const std::string& text) { return std::optional<std::string>(text); });
}

float Console::inputNumber(std::string_view prompt, bool questionMark) {
    return inputNumber(prompt, questionMark, [](float) { return true; });
}

float Console::inputNumber(std::string_view prompt, bool questionMark,
                           const std::function<bool(float)>& accept) {
    return inputParsed(prompt, questionMark,
                       [&accept](const std::string& text) -> std::optional<float> {
                           // A blank entry becomes 0 before `accept` is asked, so Enter alone is
                           // refused too where 0 is not acceptable.
                           const auto number = text.find_first_not_of(" \t") == std::string::npos
                                                   ? std::optional<float>(0.0f)
                                                   : parseNumber(text);
                           if (number && !accept(*number)) return std::nullopt;
                           return number;
                       });
}

std::pair<float, float> Console::inputTwoNumbers(std::string_view prompt, bool questionMark) {
    return inputParsed(prompt, questionMark,
                       [](const std::string& text) -> std::optional<std::pair<float, float>> {
                           if (text.find_first_not_of(" \t") == std::string::npos) {
                               return std::pair{0.0f, 0.0f};
                           }
                           return parseNumberPair(text);
                       });
}

void Console::playTone(int hz, Ticks length) {
    // Divided by 18.2 rather than converted through the ratio, which rounds
    // differently: every tone keeps the length it has always had.
    const double ticks = length.count();
    // Infinite, NaN and negative lengths become 0; 9.1 ticks become 0.5 s.
    const Seconds seconds{std::isfinite(ticks) && ticks > 0 ? ticks / kTicksPerSecond : 0.0};
    sounding_ = true;
    const MonotonicTime now = ports_.clock.now();
    // If the last tone ended at 10.00 s and this call comes at 10.03, a tone of 0.5 s still ends
    // at 10.50, not 10.53. After a gap of half a second or more the tone starts from now.
    const MonotonicTime start = now - toneEnd_ < kToneJoinSlack ? toneEnd_ : now;
    toneEnd_ = start + seconds;
    ports_.speaker.playTone(hz < 0 ? 0 : hz, seconds);
    // A speaker that buffers ahead is heard later than it is handed a tone:
    // what changed on the screen with this tone waits as long, so that the
    // two are seen and heard together.
    const Seconds lag = std::min(ports_.speaker.lag(), kMaxSoundLag);
    // Written as a negation so that a lag that is NaN also shows the screen at once.
    if (!(lag > Seconds::zero())) {
        ports_.terminal.show(screen_, false);
        // Compared with the newest screen already handed on or waiting. If nothing changed, a
        // waiting screen keeps its moment.
        delayedShow_.reset();
    } else if (!sameCells(screen_, delayedShow_ ? delayedScreen_ : handedScreen_)) {
        delayedScreen_ = screen_;
        delayedShow_ = start + lag;
    }
    // Each pause lasts to the tone's end or the held screen's moment, whichever is nearer: with a
    // lag of 0.2 s, a 0.5 s tone pauses 0.2, shows, then pauses 0.3. A lag longer than the tone
    // leaves the screen held for the next call.
    for (;;) {
        const MonotonicTime current = ports_.clock.now();
        if (delayedShow_ && current >= *delayedShow_) {
            ports_.terminal.show(delayedScreen_, false);
            handedScreen_ = delayedScreen_;
            delayedShow_.reset();
        }
        Seconds remaining = toneEnd_ - current;
        if (remaining <= Seconds::zero()) break;
        if (delayedShow_) remaining = std::min(remaining, Seconds(*delayedShow_ - current));
        ports_.terminal.pause(remaining);
    }
}

void Console::sleepSeconds(Seconds n) {
    // The end is fixed once, so time spent showing the screen does not lengthen the wait. A length
    // of zero or less returns without showing anything.
    const MonotonicTime deadline = ports_.clock.now() + n;
    for (;;) {
        const Seconds remaining = deadline - ports_.clock.now();
        if (remaining <= Seconds::zero()) return;
        show(false);
        if (ports_.terminal.readKey(remaining)) return;
    }
}

double Console::timeOfDay() {
    const Seconds elapsed = ports_.clock.now() - monotonicStart_;
    // Past midnight the sum wraps: a start at 86390 s with 20 s elapsed gives 10. fmod keeps the
    // sign of a negative sum, so a day is added below.
    const double t = std::fmod((dayStart_ + elapsed + clockOffset_).count(), kSecondsPerDay);
    return t < 0 ? t + kSecondsPerDay : t;
}

std::string Console::readClock() {
    // Adding a day to a tiny negative remainder can round to exactly 86400; the modulo makes that
    // 00:00:00 rather than 24:00:00.
    const auto seconds = static_cast<long>(std::floor(timeOfDay())) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

void Console::setClock(std::string_view text) {
    const auto hours = twoDigits(text, 0);
    const auto minutes = twoDigits(text, 3);
    const auto seconds = twoDigits(text, 6);
    // The order matters: once all three pairs are found, the text has at least 8 characters, so
    // indexing it and reading the values is valid. The size test then refuses anything trailing.
    if (!hours || !minutes || !seconds || text.size() != 8 || text[2] != ':' || text[5] != ':' ||
        *hours > 23 || *minutes > 59 || *seconds > 59) {
        throw std::invalid_argument("setClock: not a time of day: " + std::string(text));
    }
    const Seconds target{*hours * 3600.0 + *minutes * 60.0 + *seconds};
    const Seconds elapsed = ports_.clock.now() - monotonicStart_;
    // Set to "00:00:00" when the machine's time is 10:00:00, the offset is -36000 s, and
    // timeOfDay() counts on from 0.
    clockOffset_ = target - (dayStart_ + elapsed);
}

float Console::secondsSinceMidnight() {
    // A float is coarser than the double, so a time just short of midnight can round up to 86400.
    return static_cast<float>(timeOfDay());
}

void Console::seedRandom(float seed) {
    // Seeds with the float's bit pattern, not its value: 0.25 and 0.5 give different seeds, where
    // conversion to an integer would make both 0.
    ports_.random.seed(std::bit_cast<std::uint32_t>(seed));
}

float Console::randomUnit() {
    return ports_.random.next();
}

}  // namespace szamolas
