#include "record/run_record.h"

#include <array>
#include <stdexcept>

#include "screen/number_format.h"
#include "screen/text.h"

namespace szamolas {

namespace {

// The console's number format without its leading blank: the figure as the screen shows it.
std::string shownNumber(float x) {
    std::string text = numberText(x);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// HHMMSS as HH:MM:SS.
std::string clockText(const std::string& sixDigits) {
    return midText(sixDigits, 1, 2) + ":" + midText(sixDigits, 3, 2) + ":" +
           midText(sixDigits, 5, 2);
}

}  // namespace

std::string isoLocalTime(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) throw std::runtime_error("localtime_r failed");
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    if (length < 5) throw std::runtime_error("strftime failed");
    // %z gives +0100; ISO 8601's extended form wants +01:00.
    const std::string_view stamp(text.data(), length);
    std::string result(stamp.substr(0, length - 2));
    result += ':';
    result += stamp.substr(length - 2);
    return result;
}

RunRecord makeRunRecord(std::time_t endedAt, const std::string& name,
                        const ExerciseSettings& settings, const DrillCounters& counters,
                        const EvaluationFigures& figures) {
    RunRecord record;
    record.endedAt = isoLocalTime(endedAt);
    record.name = name;
    record.level = settings.levelLabel;
    record.taskCount = shownNumber(settings.taskCount);
    if (settings.timeLimit != kNoTimeLimit) record.timeLimit = clockText(settings.timeLimit);
    record.workTime = clockText(counters.elapsedText);
    record.lastTask = shownNumber(counters.lastTaskNumber);
    record.correct = shownNumber(figures.correctCount);
    record.percent = shownNumber(figures.shownPercent);
    record.grade = figures.grade;
    return record;
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvLine(const RunRecord& record) {
    const std::array<const std::string*, 10> fields = {
        &record.endedAt,  &record.name,     &record.level,   &record.taskCount, &record.timeLimit,
        &record.workTime, &record.lastTask, &record.correct, &record.percent,   &record.grade};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += csvField(*fields[i]);
    }
    line += kRecordLineEnd;
    return line;
}

}  // namespace szamolas
