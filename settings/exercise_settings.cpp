#include "settings/exercise_settings.h"

#include <cmath>

#include "console/console.h"

namespace szamolas {

namespace {

constexpr std::array<int, kTaskKindCount> kOperandCounts = {2, 2, 3, 4, 3, 3, 3, 4};

}  // namespace

int operandCount(TaskKind kind) {
    return kOperandCounts[static_cast<int>(kind)];
}

int RangeTable::lowBoundIndex(TaskKind kind, int operand) {
    int index = 0;
    for (int k = 0; k < static_cast<int>(kind); ++k) index += 2 * kOperandCounts[k];
    return index + 2 * operand;
}

OperandRange RangeTable::range(TaskKind kind, int operand) const {
    const int low = lowBoundIndex(kind, operand);
    return OperandRange{bounds_[low], bounds_[low + 1]};
}

void RangeTable::setRange(TaskKind kind, int operand, OperandRange range) {
    const int low = lowBoundIndex(kind, operand);
    bounds_[low] = range.low;
    bounds_[low + 1] = range.high;
}

// Worked in double: in single precision r just below 1 can round the sum up
// to high + 1 (5 + 0.99999994 is 6.0f), giving a value outside the range.
float drawOperand(Console& console, OperandRange range) {
    const double r = console.randomUnit();
    const double low = range.low;
    const double high = range.high;
    return toSingle(std::floor(r * (high - low + 1) + low));
}

bool isLevelLabel(std::string_view text) {
    return text == kCustomLevelLabel || (text.size() == 1 && text[0] >= '1' && text[0] <= '8');
}

}  // namespace szamolas
