/*
 * Cuts clock texts by position, counted from 1, so "01:02:03" becomes "010203" and then "02:03",
 * and takes back time by resetting the clock.
 */
#include "drill/elapsed_clock.h"

#include "screen/text.h"

namespace szamolas {

std::string elapsedTextOf(std::string_view clock) {
    return midText(clock, 1, 2) + midText(clock, 4, 2) + midText(clock, 7, 2);
}

std::string minutesAndSeconds(std::string_view hhmmss) {
    return midText(hhmmss, 3, 2) + ":" + midText(hhmmss, 5, 2);
}

void withClockStopped(Console& console, const std::function<void()>& steps) {
    const std::string clockAtStart = console.readClock();
    steps();
    console.setClock(clockAtStart);
}

}  // namespace szamolas
