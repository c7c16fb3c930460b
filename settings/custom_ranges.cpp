#include "settings/custom_ranges.h"

#include <array>
#include <utility>

namespace szamolas {

namespace {

struct KindHeading {
    TaskKind kind;
    const char* heading;  // followed by "típusú feladat" on the same line
};

// The order in which the dialogue asks, which is not the table's order.
constexpr std::array<KindHeading, kTaskKindCount> kScreenOrder = {{
    {TaskKind::Product, "   A*B "},
    {TaskKind::Sum, "   A+B "},
    {TaskKind::ProductWithSum, nullptr},
    {TaskKind::TwoProducts, "   A*B+C*D "},
    {TaskKind::ProductOfSums, "   (A+B)*(C+D) "},
    {TaskKind::ProductPlusTerm, "   A*B+C ILLETVE C+A*B "},
    {TaskKind::ThreeTermSum, "   A+B+C "},
    {TaskKind::ThreeFactorProduct, "   A*B*C "},
}};

constexpr std::array<const char*, 4> kOperandLabels = {"  A", "  B", "  C", "  D"};

void writeHeading(Console& console, const KindHeading& entry) {
    if (entry.kind == TaskKind::ProductWithSum) {
        // With "típusú feladat" it would take 41 characters, one more than a row.
        console.printLine("   A*(B+C) ILLETVE (B+C)*A ");
        console.print("   ");
    } else {
        console.print(entry.heading);
    }
    console.printLine("típusú feladat");
}

OperandRange askRange(Console& console, const char* label, bool questionMark) {
    console.print(label);
    console.printLine("legkisebb és legnagyobb értéke");
    auto [low, high] = console.inputTwoNumbers(" ", questionMark);
    if (low > high) std::swap(low, high);
    return OperandRange{low, high};
}

}  // namespace

void enterCustomRanges(Console& console, ExerciseSettings& settings) {
    console.setColor(Color::Blue, Color::White);
    console.clearScreen();
    console.locate(4, 2);
    console.printLine("Az értékekeket vesszővel elválasztva");
    console.printLine(" írjuk egymás után! Például: 3,11");
    console.printLine("");
    console.printLine("");
    for (const KindHeading& entry : kScreenOrder) {
        if (entry.kind != kScreenOrder.front().kind) console.printLine("");
        writeHeading(console, entry);
        console.printLine("");
        // The first kind's answers have always been asked without a question mark.
        const bool questionMark = entry.kind != TaskKind::Product;
        for (int operand = 0; operand < operandCount(entry.kind); ++operand) {
            settings.ranges.setRange(entry.kind, operand,
                                     askRange(console, kOperandLabels[operand], questionMark));
        }
    }
}

}  // namespace szamolas
