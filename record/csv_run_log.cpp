#include "record/csv_run_log.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "process/end_signals.h"
#include "record/log_file.h"
#include "record/system_message.h"

namespace szamolas {

namespace {

std::string systemError(const char* what) {
    return std::string(what) + ": " + systemMessage(errno);
}

bool lockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

ssize_t writeOnce(int fd, const std::string& data) {
    ssize_t written;
    do {
        written = ::write(fd, data.data(), data.size());
    } while (written < 0 && errno == EINTR);
    return written;
}

// A byte-order mark, which a spreadsheet or an editor may put at the start.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What must come before the new line so that every line stays whole: the
// header in a file that holds nothing (or only a byte-order mark), and a
// line end after a last line that has none, as a spreadsheet or an editor
// may have saved it. Empty when the file cannot be read.
std::optional<std::string> leadFor(int fd, off_t size) {
    const std::string header = std::string(kRecordHeader) + std::string(kRecordLineEnd);
    if (size == 0) return header;
    std::array<char, 3> start{};
    const off_t from = size < 3 ? 0 : size - 3;
    const ssize_t got = ::pread(fd, start.data(), static_cast<size_t>(size - from), from);
    if (got != size - from) return std::nullopt;
    const std::string_view tail(start.data(), static_cast<size_t>(got));
    if (size == 3 && tail == kByteOrderMark) return header;
    if (tail.back() == '\n') return std::string();
    if (tail.back() == '\r') return std::string("\n");
    return std::string(kRecordLineEnd);
}

}  // namespace

std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line) {
    return appendRecordLine(path, line, [] { return true; });
}

std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line,
                                            const std::function<bool()>& mayWrite) {
    auto opened = openLogForAppend(path);
    if (auto* problem = std::get_if<LogFileProblem>(&opened)) {
        return "nem nyitható meg: " + problem->why;
    }
    const LogFile& file = std::get<LogFile>(opened);
    // Every writer takes the lock, so what is seen here stays until the write:
    // the end tells what must come first, the size where to cut back to.
    if (!lockExclusive(file.fd())) return systemError("nem zárolható");
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return systemError("nem olvasható az állapota");
    const std::optional<std::string> lead = leadFor(file.fd(), status.st_size);
    if (!lead) return systemError("nem olvasható a vége");
    const std::string data = *lead + line;
    if (!mayWrite()) return "visszavonva, mielőtt íródott volna";

    std::optional<std::string> failure;
    const ssize_t written = writeOnce(file.fd(), data);
    if (written < 0) {
        failure = systemError("az írás nem sikerült");
    } else if (static_cast<size_t>(written) != data.size()) {
        failure = "csak részben íródott ki (" + std::to_string(written) + " bájt a " +
                  std::to_string(data.size()) + "-ből)";
    } else if (::fsync(file.fd()) != 0) {
        failure = systemError("nem került lemezre");
    }
    // A torn or unconfirmed line is taken back whole, so that the file holds
    // only whole lines and the record is reported once, as not written.
    if (failure && written > 0 && ::ftruncate(file.fd(), status.st_size) != 0) {
        *failure += "; a félig írt sor nem vehető vissza: " + systemMessage(errno);
    }
    return failure;
}

void checkRecordFile(const std::string& path) {
    const auto checked = checkLogForAppend(path);
    if (const auto* problem = std::get_if<LogFileProblem>(&checked)) {
        throw RecordFileError("a napló nem nyitható meg hozzáírásra: " + path + ": " +
                              problem->why);
    }
}

namespace {

std::string checkedAppendable(std::string path) {
    checkRecordFile(path);
    return path;
}

void appendLines(std::string& report, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        report.append(line, 0, line.size() - kRecordLineEnd.size());
        report += '\n';
    }
}

}  // namespace

CsvRunLog::CsvRunLog(std::string path, std::string name)
    : path_(checkedAppendable(std::move(path))), name_(std::move(name)), appender_(path_) {}

void CsvRunLog::addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                       const EvaluationFigures& figures) {
    const RunRecord record = makeRunRecord(std::time(nullptr), name_, settings, counters, figures);
    appender_.append(csvLine(record));
    // Only the ending signals are let in: when the wait ends early, one of them has come.
    appender_.waitSettled(kRecordWait, allSignalsBut(kEndSignals));
}

void CsvRunLog::finish(std::chrono::milliseconds bound) {
    appender_.waitSettled(bound, allSignalsBut({}));
    outcome_ = appender_.giveUp();
}

std::string CsvRunLog::unwrittenReport() const {
    std::string report;
    if (!unwritten().empty()) {
        report += "szamolas: " + std::to_string(unwritten().size()) +
                  " menet nem került a naplóba (" + path_ + ": " + firstFailure() +
                  "); a kimaradt sorok:\n";
        appendLines(report, unwritten());
    }
    if (!unconfirmed().empty()) {
        report += "szamolas: " + std::to_string(unconfirmed().size()) +
                  " menetről nem biztos, hogy a naplóba került (" + path_ +
                  ": az írás vagy a lemezre mentés nem fejeződött be, amíg a program futott); "
                  "a sorok:\n";
        appendLines(report, unconfirmed());
    }
    return report;
}

int CsvRunLog::endWith(int status) {
    // An ending signal that comes meanwhile acts once they are let in again.
    const ThreadSignalMask held(SIG_BLOCK, signalSet(kEndSignals));
    finish();
    if (allWritten()) return status;
    std::fputs(unwrittenReport().c_str(), stderr);
    return status == 0 ? 1 : status;
}

}  // namespace szamolas
