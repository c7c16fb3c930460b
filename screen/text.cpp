/*
 * Converts between UTF-8 bytes and code points, and builds character counting and slicing on top
 * of that. decodeUtf8 takes each sequence's length from its lead byte and puts U+FFFD where it
 * cannot accept the bytes. textLength and midText both decode first, so their positions agree even
 * on malformed text; midText then encodes its slice again.
 */
#include "screen/text.h"

#include <algorithm>

namespace szamolas {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence that a lead byte starts, or 0 for a byte that cannot lead.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
    // U+10FFFF, so both fall through to 0.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = sequenceLength(lead);
        if (length == 0 || i + length > text.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The mask strips the length marker: for 0xE2 0x82 0xAC, 0x7F >> 3 keeps 0x2, and two
        // continuation bytes add six bits each to give 0x20AC.
        char32_t ch = length == 1 ? lead : (lead & (0x7F >> length));
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(next)) {
                valid = false;
                break;
            }
            ch = (ch << 6) | (next & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || ch < minimum[length] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
            out.push_back(kReplacement);
            // Only the lead is skipped, so a valid character right behind it is still found; 0xE0
            // 0x80 0x80 gives three replacements.
            ++i;
            continue;
        }
        out.push_back(ch);
        i += length;
    }
    return out;
}

std::string encodeUtf8(char32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t ch : text) out += encodeUtf8(ch);
    return out;
}

int textLength(std::string_view text) {
    return static_cast<int>(decodeUtf8(text).size());
}

std::string midText(std::string_view text, int start, int len) {
    const std::u32string chars = decodeUtf8(text);
    const int size = static_cast<int>(chars.size());
    if (start < 1 || start > size || len <= 0) return {};
    // Clipping by subtraction cannot overflow on a huge len. For "Saját" with start 4 and len 9
    // the count is min(9, 2), giving "át".
    const int count = std::min(len, size - start + 1);
    return encodeUtf8(std::u32string_view(chars).substr(start - 1, count));
}

}  // namespace szamolas
