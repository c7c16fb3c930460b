// Random numbers that are the same in every process: the classroom server
// of the screen tests and the terminal edition beside it draw the same tasks.
#pragma once

#include <random>

#include "console/ports.h"

namespace szamolas::web_tests {

class FixedDraws final : public RandomSource {
public:
    // The program's seed from the clock is left out: it differs between the two.
    void seed(std::uint32_t) override {}
    float next() override {
        return static_cast<float>(generator_() >> 8) / static_cast<float>(1 << 24);
    }

private:
    std::mt19937 generator_{20261224};
};

}  // namespace szamolas::web_tests
