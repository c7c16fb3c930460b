// The rule for a pupil's name in the record, wherever the name comes from:
// the command line, the login, or the classroom page.
#pragma once

#include <optional>
#include <string>

namespace szamolas {

// Empty when the name can stand in the record; else why it cannot, in one line.
std::optional<std::string> nameProblem(const std::string& name);

}  // namespace szamolas
