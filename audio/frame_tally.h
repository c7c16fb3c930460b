// Whole frames for lengths in seconds. The running total is rounded rather
// than each length, so that a tune of fractional lengths never drifts
// against the clock.
#pragma once

#include <cmath>
#include <cstddef>

namespace szamolas {

class FrameTally {
public:
    explicit FrameTally(int rate) : rate_(rate) {}

    // The frames that `seconds` (finite, not negative, at most a few hours)
    // adds to the timeline.
    std::size_t take(double seconds) {
        owed_ += seconds * rate_;
        const double whole = std::floor(owed_ + 0.5);
        owed_ -= whole;
        return static_cast<std::size_t>(whole);
    }
    // A new timeline: nothing is owed.
    void reset() { owed_ = 0; }

private:
    int rate_;
    double owed_ = 0;  // the rounding remainder, in [-0.5, 0.5)
};

}  // namespace szamolas
