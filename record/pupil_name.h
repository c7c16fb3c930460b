// A pupil's name as the class record keeps it: UTF-8 in Unicode's composed
// form (NFC), so that one name typed two ways is one pupil, and nothing in
// it that a terminal or a spreadsheet would act on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace szamolas {

// In characters (code points) of the composed form.
inline constexpr size_t kMaxNameLength = 64;

// Why a name cannot stand in the record, for a one-line message.
struct NameProblem {
    std::string message;
};

// The name in NFC, or why it cannot be one: empty, not UTF-8, longer than
// kMaxNameLength, or holding a character without a glyph of its own (control
// and format characters, line and paragraph breaks, bidirectional controls,
// unassigned and private code points).
std::variant<std::string, NameProblem> pupilName(std::string_view typed);

// The text in NFC; empty when it is not valid UTF-8.
std::optional<std::string> composedForm(std::string_view text);

}  // namespace szamolas
