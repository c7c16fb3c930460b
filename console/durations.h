// The program's units of time. Lengths are seconds in double precision, as
// the clock reads them; the tune counts in ticks of the PC timer.
#pragma once

#include <chrono>
#include <ratio>

namespace szamolas {

using Seconds = std::chrono::duration<double>;

// One tick of the PC timer, 1/18.2 s: the unit of the tune's notes.
using Ticks = std::chrono::duration<double, std::ratio<10, 182>>;
inline constexpr double kTicksPerSecond = 18.2;
static_assert(static_cast<double>(Ticks::period::den) / Ticks::period::num == kTicksPerSecond);

// A reading of the clock that never jumps.
using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, Seconds>;

}  // namespace szamolas
