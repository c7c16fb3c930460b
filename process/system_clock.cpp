/*
 * Reads the steady clock for measuring spans, and the wall clock for the local time of day in
 * seconds, fraction included.
 */
#include <chrono>
#include <ctime>

#include "process/system_ports.h"

namespace szamolas {

MonotonicTime SystemClock::now() {
    return std::chrono::steady_clock::now();
}

Seconds SystemClock::localTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // 13:30:00 gives 13 * 3600 + 30 * 60 = 48600.
    return Seconds(local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(now.tv_nsec) / 1e9);
}

}  // namespace szamolas
