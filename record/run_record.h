// One finished run as a line of the teacher's CSV record (RFC 4180, UTF-8).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "drill/drill_counters.h"
#include "evaluation/evaluation_screen.h"
#include "settings/exercise_settings.h"

namespace szamolas {

// The first line of a new record file.
inline constexpr std::string_view kRecordHeader =
    "időpont,név,szint,feladatok,időkorlát,munkaidő,utolsó feladat,helyes,százalék,érdemjegy";
// RFC 4180 ends every line with CR LF.
inline constexpr std::string_view kRecordLineEnd = "\r\n";

// Every field as it stands in the file, unquoted.
struct RunRecord {
    std::string endedAt;  // local time, ISO 8601 with seconds and UTC offset
    std::string name;
    std::string level;  // "1" to "8" or "Saját"
    std::string taskCount;
    std::string timeLimit;  // HH:MM:SS, empty when there is none
    std::string workTime;   // HH:MM:SS
    std::string lastTask;
    std::string correct;
    std::string percent;  // as the evaluation screen shows it
    std::string grade;
};

// The run as the evaluation screen showed it, ended at `endedAt`.
RunRecord makeRunRecord(std::time_t endedAt, const std::string& name,
                        const ExerciseSettings& settings, const DrillCounters& counters,
                        const EvaluationFigures& figures);

// "2026-12-22T14:05:09+01:00" in the machine's time zone.
std::string isoLocalTime(std::time_t when);

// A count as the evaluation screen shows it, without its leading blank.
std::string recordNumber(float x);

// Quoted when it holds a comma, a quote or a line break, quotes doubled. A
// field that a spreadsheet would take for a formula (one that begins with
// =, +, -, @, a tab or a carriage return) gets a ' in front, as OWASP
// advises; so does one that already begins with ' before such a character,
// so that reading takes exactly one away.
std::string csvField(std::string_view text);

// The field as it was meant, with the ' that csvField put in front taken away.
std::string fieldOfCsv(std::string_view written);

// The record's ten fields and the line end.
std::string csvLine(const RunRecord& record);

// One line of a record file (without its line end) as its fields, when it is
// one that the program could have written: ten fields, a real local time, a
// name fit for the record (given back in NFC), a level of 1 to 8 or Saját, at
// least 4 tasks, times within their ranges, and the last task, the correct
// answers, the percentage and the grade as the evaluation computes them.
// Empty for any other line.
std::optional<RunRecord> readRunRecord(std::string_view line);

}  // namespace szamolas
