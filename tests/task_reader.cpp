/*
 * Cuts a line at its first "=", parses what is before it as sums of products and works out the
 * value during the parse. The functions for sum, product and factor call one another in order of
 * precedence and share one read position, so each goes on where the last one stopped. On the way
 * the operators, the brackets and an "n" per number build up the shape, while the numbers go into
 * the operands. An empty result at any level passes up and ends the parse.
 */
#include "task_reader.h"

#include <cctype>
#include <cstdio>

namespace szamolas::testing {

namespace {

// A small recursive-descent reader for + and * with brackets and signed
// numbers, as the number format writes them ("1E+07" for the largest).
class Expression {
public:
    explicit Expression(std::string_view text) : text_(text) {}

    std::optional<TaskLine> read() {
        const auto value = sum();
        skipBlanks();
        // Text left over makes the line no task: "7 * 8 9" has the value 56 by now but stops at
        // the 9, so it is refused.
        if (!value || at_ != text_.size()) return std::nullopt;
        return TaskLine{*value, shape_, operands_};
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }
    bool take(char ch) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != ch) return false;
        ++at_;
        // Just the matched character is added and blanks are not, so "( 5 + 6 )* 4" becomes
        // "(n+n)*n".
        shape_ += ch;
        return true;
    }
    std::optional<double> sum() {
        auto value = product();
        while (value && take('+')) {
            const auto term = product();
            if (!term) return std::nullopt;
            *value += *term;
        }
        return value;
    }
    std::optional<double> product() {
        auto value = factor();
        while (value && take('*')) {
            const auto next = factor();
            if (!next) return std::nullopt;
            *value *= *next;
        }
        return value;
    }
    std::optional<double> factor() {
        if (take('(')) {
            const auto value = sum();
            if (!value || !take(')')) return std::nullopt;
            return value;
        }
        skipBlanks();
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const size_t digits = at_;
        // A "+" belongs to the number straight after an "E": "1E+07" is one operand, "1+07" is
        // two.
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                text_[at_] == 'E' ||
                (text_[at_] == '+' && at_ > digits && text_[at_ - 1] == 'E'))) {
            ++at_;
        }
        if (at_ == digits) return std::nullopt;
        shape_ += 'n';
        operands_.push_back(std::stod(std::string(text_.substr(start, at_ - start))));
        return operands_.back();
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string shape_;
    std::vector<double> operands_;
};

}  // namespace

std::optional<TaskLine> readTaskLine(std::string_view line) {
    // Without "=" find returns npos and substr keeps the whole line.
    return Expression(line.substr(0, line.find('='))).read();
}

std::optional<double> solveTaskLine(const std::string& line) {
    if (line.find('=') == std::string::npos) return std::nullopt;
    const auto task = readTaskLine(line);
    if (!task) return std::nullopt;
    return task->result;
}

std::string answerText(double value) {
    char text[64];
    // No exponent is written: 1E+07 becomes "10000000".
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace szamolas::testing
