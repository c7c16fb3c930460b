// What a run is set to: the difficulty label, the task count, the time limit
// and the operand ranges of every kind of task.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace szamolas {

class Console;

enum class TaskKind {
    Product,             // A*B
    Sum,                 // A+B
    ProductWithSum,      // A*(B+C) or (B+C)*A
    TwoProducts,         // A*B+C*D
    ProductPlusTerm,     // A*B+C or C+A*B
    ThreeTermSum,        // A+B+C
    ThreeFactorProduct,  // A*B*C
    ProductOfSums,       // (A+B)*(C+D)
};

inline constexpr int kTaskKindCount = 8;

// How many operands (A, B, C, D) a kind uses.
int operandCount(TaskKind kind);

// Both bounds inclusive.
struct OperandRange {
    float low = 0;
    float high = 0;

    bool operator==(const OperandRange&) const = default;
};

// 48 bounds: for each kind in order, for each of its operands A..D, low then high.
class RangeTable {
public:
    static constexpr int kBoundCount = 48;

    OperandRange range(TaskKind kind, int operand) const;
    void setRange(TaskKind kind, int operand, OperandRange range);

    float bound(int index) const { return bounds_[index]; }
    const std::array<float, kBoundCount>& bounds() const { return bounds_; }
    void setBounds(const std::array<float, kBoundCount>& bounds) { bounds_ = bounds; }

    // Index of the low bound of a kind's operand; the high bound follows it.
    static int lowBoundIndex(TaskKind kind, int operand);

private:
    std::array<float, kBoundCount> bounds_{};
};

// The fewest tasks a run may have.
inline constexpr float kFewestTasks = 4;
// The level of a run on ranges of the pupil's own.
inline constexpr std::string_view kCustomLevelLabel = "Saját";
// A level as the program labels one: "1" to "8", or kCustomLevelLabel.
bool isLevelLabel(std::string_view text);

// The time limit of a run without limit: the elapsed clock never exceeds it.
inline constexpr const char* kNoTimeLimit = "999999";

struct ExerciseSettings {
    std::string levelLabel;  // "1" to "8", or kCustomLevelLabel
    float taskCount = 0;
    std::string timeLimit;  // HHMMSS, "999999" for no limit
    RangeTable ranges;
};

// floorOf(r * (high - low + 1) + low) with one random number r.
float drawOperand(Console& console, OperandRange range);

}  // namespace szamolas
