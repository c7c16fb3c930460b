// Numbers as the console writes and reads them. Every quantity of the program
// is a single-precision float.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace szamolas {

// At most 7 significant digits, shortest form, a blank in front of values >= 0
// and a minus sign in front of negative ones: 12 -> " 12", -3 -> "-3".
std::string numberText(float x);

// Largest integral value not above x.
float floorOf(float x);

// The nearest single; a value beyond the single range becomes an infinity
// rather than an undefined conversion.
float toSingle(double x);

// A decimal number with blanks around it allowed: sign, digits, point,
// exponent. Empty when the text is anything else or leaves single precision.
std::optional<float> parseNumber(std::string_view text);

// Two such numbers with a comma between them.
std::optional<std::pair<float, float>> parseNumberPair(std::string_view text);

}  // namespace szamolas
