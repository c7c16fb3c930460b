// One finished run as a line of the teacher's CSV record (RFC 4180, UTF-8).
#pragma once

#include <ctime>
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

// Quoted when it holds a comma, a quote or a line break, quotes doubled.
std::string csvField(std::string_view text);

// The record's ten fields and the line end.
std::string csvLine(const RunRecord& record);

}  // namespace szamolas
