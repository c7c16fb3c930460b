#include "record/csv_run_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "process/end_signals.h"

namespace szamolas {

namespace {

// Closing the descriptor also gives up the lock taken through it.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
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

}  // namespace

std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line) {
    return appendRecordLine(path, line, [] { return true; });
}

std::optional<std::string> appendRecordLine(const std::string& path, const std::string& line,
                                            const std::function<bool()>& mayWrite) {
    OpenFile file(path);
    if (!file.isOpen()) return systemError("nem nyitható meg");
    // Every writer takes the lock, so what is seen here stays until the write:
    // the size tells whether the header is due, and where to cut back to.
    if (!lockExclusive(file.fd())) return systemError("nem zárolható");
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return systemError("nem olvasható az állapota");
    std::string data;
    if (status.st_size == 0) data.append(kRecordHeader).append(kRecordLineEnd);
    data += line;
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
        *failure += "; a félig írt sor nem vehető vissza: " + std::string(std::strerror(errno));
    }
    return failure;
}

namespace {

std::string checkedAppendable(std::string path) {
    const OpenFile file(path);
    if (!file.isOpen()) {
        throw RecordFileError("a napló nem nyitható meg hozzáírásra: " + path + ": " +
                              std::strerror(errno));
    }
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

}  // namespace szamolas
