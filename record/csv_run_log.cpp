#include "record/csv_run_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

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

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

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

CsvRunLog::CsvRunLog(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {
    const OpenFile file(path_);
    if (!file.isOpen()) {
        throw RecordFileError("a napló nem nyitható meg hozzáírásra: " + path_ + ": " +
                              std::strerror(errno));
    }
}

void CsvRunLog::addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                       const EvaluationFigures& figures) {
    const RunRecord record = makeRunRecord(std::time(nullptr), name_, settings, counters, figures);
    const std::string line = csvLine(record);
    if (const auto failure = appendRecordLine(path_, line)) {
        if (unwritten_.empty()) firstFailure_ = *failure;
        unwritten_.push_back(line);
    }
}

std::string CsvRunLog::unwrittenReport() const {
    if (unwritten_.empty()) return {};
    std::string report = "szamolas: " + std::to_string(unwritten_.size()) +
                         " menet nem került a naplóba (" + path_ + ": " + firstFailure_ +
                         "); a kimaradt sorok:\n";
    for (const std::string& line : unwritten_) {
        report.append(line, 0, line.size() - kRecordLineEnd.size());
        report += '\n';
    }
    return report;
}

}  // namespace szamolas
