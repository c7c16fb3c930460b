// The machine's clock and a random generator, for the real program.
#pragma once

#include <random>

#include "console/ports.h"

namespace szamolas {

class SystemClock final : public Clock {
public:
    MonotonicTime now() override;
    Seconds localTimeOfDay() override;
};

class SystemRandom final : public RandomSource {
public:
    void seed(std::uint32_t seed) override;
    float next() override;

private:
    std::mt19937 generator_{std::random_device{}()};
};

}  // namespace szamolas
