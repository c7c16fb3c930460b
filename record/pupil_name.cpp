/*
 * Turns typed text into a name fit to store, using libunistring. pupilName refuses empty input,
 * has composedForm check the UTF-8 and normalise it, then tests glyphs and length on the composed
 * text, so that what is judged is exactly what is returned.
 */
#include "record/pupil_name.h"

#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

#include <cstdlib>
#include <memory>

namespace szamolas {

namespace {

// The same bytes under another type, without a copy; no terminating zero is promised, so callers
// pass the size along.
const uint8_t* bytesOf(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Characters that show nothing of themselves but change what is around
// them: a terminal or a reader would act on them, not show them.
bool hasNoGlyph(ucs4_t ch) {
    static const uc_general_category_t kWithoutGlyph = uc_general_category_or(
        uc_general_category_or(uc_general_category_or(UC_CATEGORY_Cc, UC_CATEGORY_Cf),
                               uc_general_category_or(UC_CATEGORY_Zl, UC_CATEGORY_Zp)),
        uc_general_category_or(UC_CATEGORY_Cn,
                               uc_general_category_or(UC_CATEGORY_Co, UC_CATEGORY_Cs)));
    return uc_is_general_category(ch, kWithoutGlyph);
}

bool allHaveGlyphs(std::string_view text) {
    const uint8_t* at = bytesOf(text);
    const uint8_t* const end = at + text.size();
    while (at < end) {
        ucs4_t ch = 0;
        const int length = u8_mbtoucr(&ch, at, static_cast<size_t>(end - at));
        // A length of zero or below means no character could be decoded; leaving here also keeps
        // the loop from standing still or stepping back.
        if (length <= 0 || hasNoGlyph(ch)) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> composedForm(std::string_view text) {
    // u8_check returns the first invalid place, so null means the text is valid.
    if (u8_check(bytesOf(text), text.size()) != nullptr) return std::nullopt;
    if (text.empty()) return std::string();
    size_t length = 0;
    // Given no buffer, u8_normalize allocates its result with malloc, hence std::free as the
    // deleter.
    const std::unique_ptr<uint8_t, decltype(&std::free)> composed(
        u8_normalize(UNINORM_NFC, bytesOf(text), text.size(), nullptr, &length), &std::free);
    if (!composed) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(composed.get()), length);
}

std::variant<std::string, NameProblem> pupilName(std::string_view typed) {
    static const NameProblem kUnfit{
        "a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen"};
    if (typed.empty()) return NameProblem{"a név nem lehet üres"};
    const std::optional<std::string> name = composedForm(typed);
    if (!name || !allHaveGlyphs(*name)) return kUnfit;
    // Counted after composing: "e" followed by U+0301 becomes one code point and counts as 1, not
    // 2.
    const size_t length = u8_mbsnlen(bytesOf(*name), name->size());
    if (length > kMaxNameLength) {
        return NameProblem{"a név legfeljebb " + std::to_string(kMaxNameLength) +
                           " karakter lehet (ez " + std::to_string(length) + ")"};
    }
    return *name;
}

}  // namespace szamolas
