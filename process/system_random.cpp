#include "process/system_ports.h"

namespace szamolas {

void SystemRandom::seed(std::uint32_t seed) {
    std::seed_seq sequence{seed};
    generator_.seed(sequence);
}

// 24 random bits scaled by 2^-24: every value is exact in a float, and the
// largest is 1 - 2^-24, so the result is never 1 (unlike generate_canonical).
float SystemRandom::next() {
    constexpr float kScale = 1.0f / 16777216.0f;
    return static_cast<float>(generator_() >> 8) * kScale;
}

}  // namespace szamolas
