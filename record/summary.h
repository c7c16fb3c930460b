// The teacher's summary of a record file: one row per pupil with the number
// of runs, the last run, the mean percentage, the last grade and a bar of
// the last ten percentages.
#pragma once

#include <istream>
#include <locale>
#include <string>
#include <vector>

#include "record/run_record.h"

namespace szamolas {

// A record file read line by line: the runs the program could have written,
// in the file's order, and the 1-based numbers of the other lines. A byte
// order mark, the header wherever it stands and blank lines are skipped.
struct RecordRuns {
    std::vector<RunRecord> runs;
    std::vector<int> malformedLines;
};
RecordRuns readRecordRuns(std::istream& records);

// The runs as a record file of their own: the header, then each run as the
// program writes it, so that nothing but its runs reaches a spreadsheet.
std::string recordFileOf(const std::vector<RunRecord>& runs);

struct PupilSummary {
    std::string name;
    int runs = 0;
    std::string lastRun;  // "2026-12-22 14:05", local time as recorded
    double meanPercent = 0;
    std::string lastGrade;
    std::vector<double> lastPercents;  // the last ten, oldest first
};

struct Summary {
    std::vector<PupilSummary> pupils;  // in the order of `collation`
    std::vector<int> malformedLines;   // 1-based line numbers, skipped
};

// The runs of readRecordRuns, by pupil.
Summary summarize(std::istream& records, const std::locale& collation);

// Hungarian alphabetical order when the machine has a Hungarian UTF-8 locale,
// else the order of the user's own locale, else code point order.
std::locale namesCollation();

// The percentages as block characters, ▁ (below 12.5) to █ (87.5 and up).
std::string percentBar(const std::vector<double>& percents);

// Column-aligned text; `bold` and `normal` mark the heading (both empty for plain text).
std::string formatSummary(const Summary& summary, const std::string& bold = {},
                          const std::string& normal = {});

}  // namespace szamolas
