#include <string>

#include "settings/entries.h"

namespace szamolas {

namespace {

void drawTimeLimitScreen(Console& console) {
    console.clearScreen();
    console.setColor(Color::Blue, Color::White);
    console.locate(10, 6);
    console.printLine("   Mennyi ideig tartson");
    console.printLine("");
    console.printLine("   Percet, másodpercet írjuk egybe !");
    console.printLine("   (Például 6 perc 30 másodperc:630)");
    console.printLine("");
    console.printLine("   Végtelenre állítás:  Csak ENTER !");
}

bool isDigitText(std::string_view text) {
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

// Up to six digits, padded to HHMMSS, each field at most 59; empty when refused.
std::string timeLimitText(const std::string& entry) {
    if (entry.size() > 6 || !isDigitText(entry)) return {};
    std::string text = std::string(6 - entry.size(), '0') + entry;
    for (size_t field = 0; field < 6; field += 2) {
        if (text.substr(field, 2) > "59") return {};
    }
    return text;
}

}  // namespace

void askTimeLimit(Console& console, ExerciseSettings& settings) {
    // Only the first clearing uses this pair; every text is blue on white.
    console.setColor(Color::Black, Color::BrightWhite);
    for (;;) {
        drawTimeLimitScreen(console);
        settings.timeLimit.clear();
        console.locate(10, 30);
        const std::string entry = console.inputLine("", true);
        if (entry.empty()) return;
        settings.timeLimit = timeLimitText(entry);
        if (!settings.timeLimit.empty()) return;
    }
}

}  // namespace szamolas
