// Reading one line of CSV (RFC 4180) into its fields, through libcsv.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace szamolas {

// The fields of one line (without its line end); empty when the line is not
// well-formed CSV, such as a stray or unclosed quote. Blanks are kept.
std::optional<std::vector<std::string>> parseCsvLine(std::string_view line);

}  // namespace szamolas
