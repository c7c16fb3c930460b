// The console services that every screen, question and task uses: the text
// screen, the keyboard, the speaker, the time-of-day clock and random numbers.
// It is one class over a shared screen model; the ports decide whether it runs
// on a real terminal or in a test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/ports.h"
#include "screen/number_format.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace szamolas {

class Console {
public:
    explicit Console(ConsolePorts ports);
    // A copy would fork the screen and the clock that the ports are shared with.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The screen is always 40x25 in 16 colours; this starts it blank.
    void setTextMode();
    void setColor(Ink fg, Color bg) { screen_.setColor(fg, bg); }
    void clearScreen() { screen_.clear(); }
    void locate(int row, int col) { screen_.locate(row, col); }
    void print(std::string_view text) { screen_.print(text); }
    void printLine(std::string_view text);
    void printNumber(float x);
    void printNumberLine(float x);

    // The next waiting character key as text, or empty text; never waits.
    std::string pollKey();
    // Blocks until a character key comes, and returns it.
    std::string waitKey();
    // Blocks until any key comes: Escape, Tab, an arrow or a function key too.
    void waitAnyKey();

    // An edited line: the prompt, "? " when questionMark is set, the typing,
    // then the cursor on the next row. Enter alone gives empty text.
    std::string inputLine(std::string_view prompt, bool questionMark);
    // One number; Enter alone gives 0. Anything else is cleared and read again.
    float inputNumber(std::string_view prompt, bool questionMark);
    // The same, but a number that `accept` refuses is also wiped and read again.
    float inputNumber(std::string_view prompt, bool questionMark,
                      const std::function<bool(float)>& accept);
    // Two numbers with a comma between; Enter alone gives 0 and 0.
    std::pair<float, float> inputTwoNumbers(std::string_view prompt, bool questionMark);

    // A tone of hz (0 Hz: a rest); returns when it has sounded.
    void playTone(int hz, Ticks length);
    // Waits n; a key ends the wait early and is used up by it.
    void sleepSeconds(Seconds n);

    // The program's own time of day, "HH:MM:SS". Setting it never touches the machine's clock.
    std::string readClock();
    // Throws std::invalid_argument for any text but "HH:MM:SS" (00:00:00 to 23:59:59):
    // the program only sets what readClock gave or midnight, so another text is a fault.
    void setClock(std::string_view text);
    float secondsSinceMidnight();

    void seedRandom(float seed);
    float randomUnit();

    // Puts the screen on the terminal as it stands, before a wait that is
    // not the console's own.
    void present() { show(false); }

    const Screen& screen() const { return screen_; }

private:
    template <typename Parse>
    auto inputParsed(std::string_view prompt, bool questionMark, Parse parse);
    // Reads typed characters at the cursor until Enter; the cursor stays after them.
    // The caller has already wrapped a pending line.
    std::string editLine();
    // Seconds since the program's own midnight, 0 up to one day.
    double timeOfDay();
    void show(bool cursorVisible);

    ConsolePorts ports_;
    Screen screen_;
    Seconds clockOffset_{0};  // added to the machine's time of day by setClock
    Seconds dayStart_{0};     // machine's time of day at monotonicStart_
    MonotonicTime monotonicStart_;
    MonotonicTime toneEnd_;  // where the last tone ends on the monotonic clock
    bool sounding_ = false;  // a tone was played and no wait has followed yet
    // During a tune on a lagging speaker: the screen to show when its sound is heard.
    Screen handedScreen_;
    Screen delayedScreen_;
    std::optional<MonotonicTime> delayedShow_;
};

}  // namespace szamolas
