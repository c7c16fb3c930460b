// The teacher's record file: one CSV line per finished run, appended so that
// many pupils' programs can share one file. Each line goes in one write under
// an exclusive lock and is on the disk before the program goes on; a file
// that does not answer holds the program up for a bounded time only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/record_appender.h"
#include "record/run_log.h"
#include "record/run_record.h"

namespace szamolas {

// The longest the program waits for a record before it goes on. A record
// takes well under a millisecond on a local disk, and a class finishing at
// once into a shared file queues at the lock: 2 s leaves forty writers 50 ms
// each, and is a pause that a pupil reading the evaluation hardly notices.
inline constexpr std::chrono::milliseconds kRecordWait{2000};
// At the end, once the terminal is given back, for records still on their
// way: short, so that an ending signal still ends the program within a second.
inline constexpr std::chrono::milliseconds kFinalRecordWait{500};

// The file cannot be opened for appending; what() is one line for standard error.
class RecordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RecordFileError when the file at `path` cannot be a record to
// append to, as a CsvRunLog made for it would; makes no file and no thread.
void checkRecordFile(const std::string& path);

// Appends `line` to the file at `path`, after the header when the file is
// empty. Empty when it is written and on the disk; else why not. A failed
// write leaves the file as it was.
std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line);
// The same, but `mayWrite` is asked once the file is locked, right before the
// write; when it says no, nothing is written and the line is withdrawn.
std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line,
                                            const std::function<bool()>& mayWrite);

class CsvRunLog final : public RunLog {
public:
    // Throws RecordFileError when the file cannot be opened for appending, so
    // that the program stops before anything is drawn.
    CsvRunLog(std::string path, std::string name);

    // Hands the record to the writer thread and waits until it is on the
    // disk, or failed, or kRecordWait has passed; an ending signal ends the
    // wait at once. A record not written by then stays on its way.
    void addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                const EvaluationFigures& figures) override;

    // Waits up to `bound` for records still on their way, then stops: what
    // is not confirmed written by then is never written by this program.
    // The lists below are whole once this has been called.
    void finish(std::chrono::milliseconds bound = kFinalRecordWait);

    const std::string& path() const { return path_; }
    // The whole lines that are not in the file, and why the first is missing.
    const std::vector<std::string>& unwritten() const { return outcome_.unwritten; }
    const std::string& firstFailure() const { return outcome_.firstFailure; }
    // The lines caught in the middle of the write or the flush: they may be
    // in the file, but it never said so.
    const std::vector<std::string>& unconfirmed() const { return outcome_.unconfirmed; }
    bool allWritten() const { return unwritten().empty() && unconfirmed().empty(); }

    // For standard error once the terminal is given back: which records are
    // missing from the file, or may be, each printed whole. Empty when none is.
    std::string unwrittenReport() const;

    // The end of a program or a session that ends with `status`: finish(),
    // then the report on standard error, with the ending signals held for
    // that moment so that it is never cut short. Gives `status`, or 1 for a
    // 0 when a record is not confirmed written.
    int endWith(int status);

private:
    std::string path_;
    std::string name_;
    RecordAppender appender_;
    RecordAppender::Outcome outcome_;
};

}  // namespace szamolas
