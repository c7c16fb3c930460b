#include "record/pupil_name.h"

#include <algorithm>
#include <string_view>

#include "screen/text.h"

namespace szamolas {

namespace {

// The name goes into a one-line UTF-8 record: it must be valid UTF-8 without
// C0 or C1 control characters (line breaks and tabs among them). The decoder
// turns every malformed byte into U+FFFD, so only valid text comes back whole.
bool isCleanUtf8(std::string_view text) {
    const std::u32string characters = decodeUtf8(text);
    if (encodeUtf8(characters) != text) return false;
    return std::none_of(characters.begin(), characters.end(), isControlCharacter);
}

}  // namespace

std::optional<std::string> nameProblem(const std::string& name) {
    if (name.empty()) return "a név nem lehet üres";
    if (!isCleanUtf8(name)) {
        return "a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen";
    }
    return std::nullopt;
}

}  // namespace szamolas
