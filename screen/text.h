// Text helpers. Text is UTF-8 in the program and one character fills one
// screen cell, so lengths and positions count characters, not bytes.
#pragma once

#include <string>
#include <string_view>

namespace szamolas {

// Decodes UTF-8; a malformed byte becomes U+FFFD so that no input can stop the decoder.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
std::string encodeUtf8(char32_t ch);

// C0 and C1 control characters and DEL: no glyph, and no key that types text.
constexpr bool isControlCharacter(char32_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

// Number of characters in the text.
int textLength(std::string_view text);

// Characters start..start+len-1 (1-based); clipped to the text like a BASIC MID$.
std::string midText(std::string_view text, int start, int len);

}  // namespace szamolas
