// The class log's file, opened where other users may write as well: what
// stands at the path is looked at before it is opened, so that nothing but a
// regular file is ever opened, nothing blocks, a symbolic link is followed
// only when it is the user's own or root's, and a file that is there is
// never created anew (O_CREAT would meet the kernel's protected_regular in
// a shared sticky folder). A new log is created exclusively and appears
// whole; in a class folder (set-group-ID and writable for its group) it gets
// read and write for the owner and the group, whatever the umask.
#pragma once

#include <sys/types.h>

#include <string>
#include <variant>

namespace szamolas {

// An open log, for reading and appending; closing it gives up its lock.
class LogFile {
public:
    explicit LogFile(int fd) : fd_(fd) {}
    ~LogFile();
    LogFile(LogFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LogFile& operator=(LogFile&&) = delete;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// Why a log is refused or failed to open: one line, after the path.
struct LogFileProblem {
    std::string why;
};

// Opens the log at `path`, creating it when nothing is there.
std::variant<LogFile, LogFileProblem> openLogForAppend(const std::string& path);

// Whether the log at `path` can be appended to, before a run: a file that
// is there is opened and closed again; where none is, only the folder is
// asked whether one could be created, so that merely starting makes no file.
std::variant<std::monostate, LogFileProblem> checkLogForAppend(const std::string& path);

// "FIFO, nem közönséges fájl" and its kind: why a file of this mode is refused.
std::string notARegularFile(mode_t mode);

// The log's whole text, for reading it back, or why it cannot be read (with
// the error number, 0 for a file that is not a regular one). Only a regular
// file is read: a FIFO or a device at the path would keep the reader
// waiting, or never end.
struct LogReadProblem {
    std::string why;
    int error = 0;
};
std::variant<std::string, LogReadProblem> readLogText(const std::string& path);

}  // namespace szamolas
