/*
 * Converts between floats and the console's text. Reading is strict: the text is trimmed, its sign
 * taken off and its form checked before from_chars sees it, so a partly numeric text is refused as
 * a whole.
 */
#include "screen/number_format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace szamolas {

namespace {

// "1.234568e+07" -> "1.234568E+07", as the console has always shown exponents.
std::string upperExponent(std::string text) {
    // In the %g form of a finite number the only letter is the exponent's, so replacing each e is
    // enough.
    for (char& ch : text) {
        if (ch == 'e') ch = 'E';
    }
    return text;
}

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Digits, at most one point, at least one digit, then an optional exponent.
bool isDecimalForm(std::string_view text) {
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Lets "5." and ".5" through but not a lone point.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        // An exponent sign or letter without digits, as in "1e" or "1e+", is refused.
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

}  // namespace

std::string numberText(float x) {
    if (std::isnan(x)) return " NaN";
    if (std::isinf(x)) return x > 0 ? " ∞" : "-∞";
    if (x == 0) x = 0;  // no "-0"
    char buffer[32];
    // The sign is written separately below, hence fabs. 12345678 comes out as 1.234568e+07.
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(std::fabs(x)));
    std::string text(1, x < 0 ? '-' : ' ');
    text += upperExponent(buffer);
    return text;
}

float floorOf(float x) {
    return std::floor(x);
}

float toSingle(double x) {
    // 1e39 becomes an infinity here. NaN and infinities fail isfinite and go through the plain
    // cast, which keeps them.
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) return x > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(x);
}

std::optional<float> parseNumber(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    // from_chars takes no leading plus, so the sign is handled here. A second sign, as in "--5",
    // then fails the form check, as do "inf" and "nan".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!isDecimalForm(text)) return std::nullopt;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A well-formed number can still fail here: "1e39" is out of a float's range.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::pair<float, float>> parseNumberPair(std::string_view text) {
    // Splits at the first comma; in "1,2,3" the second part is "2,3", which parseNumber refuses.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto first = parseNumber(text.substr(0, comma));
    const auto second = parseNumber(text.substr(comma + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

}  // namespace szamolas
