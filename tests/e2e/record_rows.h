// The teacher's record read back through the program's own CSV reader.
#pragma once

#include <string>
#include <vector>

namespace szamolas::e2e {

// The fields of every line of `text` (lines end with LF, a CR before it
// left out); a line that is no well-formed CSV fails the test and reads as
// no fields.
std::vector<std::vector<std::string>> csvRows(const std::string& text);

}  // namespace szamolas::e2e
