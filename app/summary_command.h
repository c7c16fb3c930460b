// --summary FILE: the teacher's summary on standard output.
#pragma once

#include <string>

namespace szamolas {

// The exit status: 0, or 1 when the file cannot be read. Malformed lines are
// skipped and counted on standard error.
int printSummary(const std::string& path);

}  // namespace szamolas
