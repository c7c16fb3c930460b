/*
 * Builds the record of a finished run, writes it as one CSV line and reads such a line back. On
 * the way out makeRunRecord turns every value into text and csvLine joins the ten fields through
 * csvField. On the way in readRunRecord undoes both layers, quoting and apostrophe, and then
 * accepts the line only if its times, level, counts and results hold together. The two directions
 * depend on each other: the reader compares numbers with what recordNumber writes, so a change in
 * the written form makes older lines unreadable.
 */
#include "record/run_record.h"

#include <array>
#include <stdexcept>
#include <variant>

#include "record/csv_reader.h"
#include "record/pupil_name.h"
#include "screen/number_format.h"
#include "screen/text.h"

namespace szamolas {

namespace {

// HHMMSS as HH:MM:SS.
std::string clockText(const std::string& sixDigits) {
    // Positions count from 1 here: "140509" is cut at 1, 3 and 5 into "14:05:09".
    return midText(sixDigits, 1, 2) + ":" + midText(sixDigits, 3, 2) + ":" +
           midText(sixDigits, 5, 2);
}

// The characters that make a spreadsheet cell a formula when they lead it.
constexpr std::string_view kFormulaLeads = "=+-@\t\r";

// A ' that neutralises a formula lead: the first character that is not a '
// is one of the leads.
bool leadsToFormula(std::string_view text) {
    // Leading apostrophes are skipped, so "'=1" counts as a formula lead just as "=1" does, while
    // "'abc" and a text of nothing but apostrophes do not. csvField and fieldOfCsv both ask this,
    // which is what makes the escape reversible.
    const size_t first = text.find_first_not_of('\'');
    return first != std::string_view::npos &&
           kFormulaLeads.find(text[first]) != std::string_view::npos;
}

}  // namespace

std::string recordNumber(float x) {
    std::string text = numberText(x);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

std::string isoLocalTime(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) throw std::runtime_error("localtime_r failed");
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime returns 0 when the text does not fit; the check also keeps the subtraction of 2
    // below from wrapping round.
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
    record.taskCount = recordNumber(settings.taskCount);
    // Without a limit the field stays empty, and readRunRecord accepts an empty one for this field
    // alone among the times.
    if (settings.timeLimit != kNoTimeLimit) record.timeLimit = clockText(settings.timeLimit);
    record.workTime = clockText(counters.elapsedText);
    record.lastTask = recordNumber(counters.lastTaskNumber);
    record.correct = recordNumber(figures.correctCount);
    record.percent = recordNumber(figures.shownPercent);
    record.grade = figures.grade;
    return record;
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 becomes
// "'=1,2". A quote within the text is doubled, and a field with no comma, quote or line break is
// written bare.
std::string csvField(std::string_view text) {
    std::string field = leadsToFormula(text) ? "'" : "";
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Takes off just the one apostrophe that csvField put there: "=1" is written as "'=1" and "'=1" as
// "''=1", and each comes back as it was. "'abc" was written unchanged and is left so.
std::string fieldOfCsv(std::string_view written) {
    if (written.starts_with('\'') && leadsToFormula(written)) written.remove_prefix(1);
    return std::string(written);
}

std::string csvLine(const RunRecord& record) {
    // This order is the column order of the file; readRunRecord picks the fields by the same
    // positions, so both must change together.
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

// ---------------------------------------------------------------------------
// Reading a line back

namespace {

// The value of `length` digits at `at`, or -1 when any is not a digit.
int digitsAt(std::string_view text, size_t at, size_t length) {
    // Nothing here checks the bounds: callers test the length of the text first. The -1 then fails
    // their lower limits.
    int value = 0;
    for (size_t i = at; i < at + length; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "HH:MM:SS" with hours up to `maxHours`, minutes and seconds up to 59.
bool isClock(std::string_view text, int maxHours) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    const int hours = digitsAt(text, 0, 2), minutes = digitsAt(text, 3, 2),
              seconds = digitsAt(text, 6, 2);
    return hours >= 0 && hours <= maxHours && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
           seconds <= 59;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month) {
    // Indexed from month 1, so the month must be known to lie in 1 to 12 before the call.
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// "2026-12-22T14:05:09+01:00": a day that the calendar has, a time of day,
// and an offset that a time zone has (-12:00 to +14:00).
bool isLocalTime(std::string_view text) {
    if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        (text[19] != '+' && text[19] != '-') || text[22] != ':') {
        return false;
    }
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    // The order matters: the month is checked before daysIn uses it as an index. 29 February
    // passes for 2000 and 2024, but not for 1900 or 2023.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return false;
    if (!isClock(text.substr(11, 8), 23)) return false;
    const int offsetHours = digitsAt(text, 20, 2), offsetMinutes = digitsAt(text, 23, 2);
    if (offsetHours < 0 || offsetMinutes < 0 || offsetMinutes > 59) return false;
    // The hours need no limit of their own, as the sum in minutes has one: +14:00 gives 840 and
    // passes, +14:30 gives 870 and fails, and -12:30 gives 750, over the 720 allowed on that side.
    const int offset = offsetHours * 60 + offsetMinutes;
    return offset <= (text[19] == '+' ? 14 * 60 : 12 * 60);
}

// A whole count written as the program writes one.
std::optional<float> countOf(std::string_view text) {
    if (text.empty() || text.front() == '+' || text.front() == '-' || text.front() == ' ') {
        return std::nullopt;
    }
    const std::optional<float> value = parseNumber(text);
    // Comparing with recordNumber's own text leaves one spelling for each value: of "7" and "07"
    // at most one can pass.
    if (!value || floorOf(*value) != *value || recordNumber(*value) != text) return std::nullopt;
    return value;
}

// The counts of a run and what the evaluation makes of them.
bool figuresAgree(const RunRecord& record) {
    const auto tasks = countOf(record.taskCount), lastTask = countOf(record.lastTask),
               correct = countOf(record.correct);
    if (!tasks || !lastTask || !correct) return false;
    if (*tasks < kFewestTasks || *lastTask < 1 || *lastTask > *tasks || *correct > *lastTask) {
        return false;
    }
    // The third figure is what was not correct among the tasks reached: lastTask 8 with 6 correct
    // gives 2. Percent and grade are worked out afresh and compared as text, so a line whose
    // results do not follow from its counts is refused.
    const EvaluationFigures figures = evaluationFigures(*tasks, *lastTask, *lastTask - *correct);
    return recordNumber(figures.shownPercent) == record.percent && figures.grade == record.grade;
}

}  // namespace

std::optional<RunRecord> readRunRecord(std::string_view line) {
    const auto parsed = parseCsvLine(line);
    if (!parsed || parsed->size() != 10) return std::nullopt;
    std::array<std::string, 10> f;
    // Every field is unescaped, since csvLine passes every one through csvField.
    for (size_t i = 0; i < f.size(); ++i) f[i] = fieldOfCsv((*parsed)[i]);
    // The name must meet the same rules as a typed one, and comes back composed even if the file
    // holds it decomposed.
    auto name = pupilName(f[1]);
    if (!std::holds_alternative<std::string>(name)) return std::nullopt;
    RunRecord record{
        f[0], std::get<std::string>(std::move(name)), f[2], f[3], f[4], f[5], f[6], f[7], f[8],
        f[9]};
    // The hours differ on purpose: a limit may go up to 59, the work time only to 23.
    if (!isLocalTime(record.endedAt) || !isLevelLabel(record.level) ||
        (!record.timeLimit.empty() && !isClock(record.timeLimit, 59)) ||
        !isClock(record.workTime, 23) || !figuresAgree(record)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace szamolas
