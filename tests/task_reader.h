// Reads a task line off the screen and works it out, as a pupil would: one
// reader for the unit tests' screens and the real terminal's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace szamolas::testing {

// A task as its line shows it.
struct TaskLine {
    double result = 0;
    std::string shape;  // the operands as "n": "n*n", "(n+n)*(n+n)"
    std::vector<double> operands;
};

// The expression before "=" on a task line such as "   7 * 8 =" or
// "   ( 5 + 6 )* 4 =" (the "=" and what follows it may be left out), or
// empty when the text is no task.
std::optional<TaskLine> readTaskLine(std::string_view line);

// The value of the task on `line`, or empty when the line is no task.
std::optional<double> solveTaskLine(const std::string& line);

// The answer as a pupil types it: "56", "-12".
std::string answerText(double value);

}  // namespace szamolas::testing
