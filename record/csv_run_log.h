// The teacher's record file: one CSV line per finished run, appended so that
// many pupils' programs can share one file. Each line goes in one write under
// an exclusive lock and is on the disk before the program goes on.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/run_log.h"
#include "record/run_record.h"

namespace szamolas {

// The file cannot be opened for appending; what() is one line for standard error.
class RecordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends `line` to the file at `path`, after the header when the file is
// empty. Empty when it is written and on the disk; else why not. A failed
// write leaves the file as it was.
std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line);

class CsvRunLog final : public RunLog {
public:
    // Throws RecordFileError when the file cannot be opened for appending, so
    // that the program stops before anything is drawn.
    CsvRunLog(std::string path, std::string name);

    void addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                const EvaluationFigures& figures) override;

    const std::string& path() const { return path_; }
    // The whole lines that could not be written, and why the first one failed.
    const std::vector<std::string>& unwritten() const { return unwritten_; }
    const std::string& firstFailure() const { return firstFailure_; }

    // For standard error once the terminal is given back: which records are
    // missing from the file, each printed whole. Empty when none is.
    std::string unwrittenReport() const;

private:
    std::string path_;
    std::string name_;
    std::vector<std::string> unwritten_;
    std::string firstFailure_;
};

}  // namespace szamolas
