#include "task_reader.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace szamolas::testing {

namespace {

// A small recursive-descent reader for + and * with brackets and signed numbers.
class Expression {
public:
    explicit Expression(std::string text) : text_(std::move(text)) {}

    std::optional<double> parse() {
        auto value = sum();
        skipBlanks();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }
    bool take(char ch) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == ch) {
            ++at_;
            return true;
        }
        return false;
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
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                text_[at_] == 'E' || (text_[at_] == '+' && text_[at_ - 1] == 'E'))) {
            ++at_;
        }
        if (at_ == start || (at_ == start + 1 && text_[start] == '-')) return std::nullopt;
        return std::stod(text_.substr(start, at_ - start));
    }

    std::string text_;
    size_t at_ = 0;
};

}  // namespace

std::optional<double> solveTaskLine(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return Expression(line.substr(0, equals)).parse();
}

std::string answerText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace szamolas::testing
