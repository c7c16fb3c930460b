/*
 * Compares a whole screen with a table of expected rows and reports each row that differs. Both
 * sides are first brought to one form, a text and a string of paint letters per row, so two string
 * comparisons settle a row and a failure shows wanted and found together. Rows the table leaves
 * out are compared too, as blanks in the background paint.
 */
#include "screen_expect.h"

#include <sstream>

#include "screen/text.h"

namespace szamolas::testing {

namespace {

std::string padded(const std::string& text) {
    const int length = textLength(text);
    return length >= Screen::kCols ? text : text + std::string(Screen::kCols - length, ' ');
}

// Spreads a paint over the full width: "RRB" becomes two R and 38 B, and a longer one is cut. The
// empty paint returns first, because back() needs a character.
std::string expectedPaint(const std::string& paint, char background) {
    if (paint.empty()) return std::string(Screen::kCols, background);
    std::string full = paint.substr(0, Screen::kCols);
    full.resize(Screen::kCols, paint.back());
    return full;
}

std::string actualPaint(const Screen& screen, int row, const std::map<char, Paint>& legend) {
    std::string paint;
    for (int col = 1; col <= Screen::kCols; ++col) {
        const Cell& cell = screen.cell(row, col);
        // Stays '?' for a pair of colours missing from the legend; of two letters with the same
        // colours the later in key order is reported.
        char name = '?';
        for (const auto& [key, value] : legend) {
            if (value.fg == cell.ink() && value.bg == cell.background()) name = key;
        }
        paint.push_back(name);
    }
    return paint;
}

}  // namespace

std::string trimmedRow(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    // On a blank row npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

::testing::AssertionResult screenMatches(const Screen& screen, const Layout& layout) {
    std::map<int, Row> byRow;
    for (const Row& row : layout.rows) byRow[row.row] = row;
    std::ostringstream failures;
    for (int row = 1; row <= Screen::kRows; ++row) {
        const auto listed = byRow.find(row);
        const std::string text = listed == byRow.end() ? "" : listed->second.text;
        const std::string paint = listed == byRow.end() ? "" : listed->second.paint;
        const std::string wantText = padded(text);
        const std::string wantPaint = expectedPaint(paint, layout.background);
        const std::string gotText = screen.rowText(row);
        const std::string gotPaint = actualPaint(screen, row, layout.legend);
        if (wantText != gotText || wantPaint != gotPaint) {
            failures << "row " << row << ":\n  want [" << wantText << "]\n   got [" << gotText
                     << "]\n  want [" << wantPaint << "]\n   got [" << gotPaint << "]\n";
        }
    }
    const std::string report = failures.str();
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << report;
}

}  // namespace szamolas::testing
