// Reads a task line off the screen and works it out, as a pupil would.
#pragma once

#include <optional>
#include <string>

namespace szamolas::testing {

// The value of the expression before "=" on a task line such as
// "   7 * 8 =" or "   ( 5 + 6 )* 4 =", or empty when the line is no task.
std::optional<double> solveTaskLine(const std::string& line);

// The answer as a pupil types it: "56", "-12".
std::string answerText(double value);

}  // namespace szamolas::testing
