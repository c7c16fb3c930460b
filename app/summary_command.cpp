#include "app/summary_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <utility>

#include "record/log_file.h"
#include "record/summary.h"
#include "record/system_message.h"
#include "terminal/terminfo.h"

namespace szamolas {

namespace {

struct HeadingStyle {
    std::string bold;
    std::string normal;
};

// Bold from the terminal's own description, and only on a terminal: piped
// into a file or a mail the summary stays plain text.
HeadingStyle headingStyle() {
    if (isatty(STDOUT_FILENO) == 0) return {};
    int error = 0;
    const auto entry = TerminfoEntry::lookUp(STDOUT_FILENO, error);
    if (!entry) return {};
    HeadingStyle style{entry->capability("bold"), entry->capability("sgr0")};
    if (style.bold.empty() || style.normal.empty()) return {};
    return style;
}

std::string lineList(const std::vector<int>& numbers) {
    constexpr size_t kShown = 10;
    std::string list;
    for (size_t i = 0; i < numbers.size() && i < kShown; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
    }
    if (numbers.size() > kShown) list += ", …";
    return list;
}

// Closes the descriptor it is given.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(int fd) : fd_(fd) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct FileText {
    std::string text;
    std::string problem;  // why it cannot be read; empty when it was
};

FileText unreadable(std::string why) {
    return FileText{{}, std::move(why)};
}

// The whole file, or why it cannot be read. Only a regular file is read: a
// FIFO or a device at the path would keep the summary waiting, or never end.
FileText readWholeFile(const std::string& path) {
    const ReadOnlyFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd() < 0) return unreadable(systemMessage(errno));
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) return unreadable(systemMessage(errno));
    if (!S_ISREG(status.st_mode)) return unreadable(notARegularFile(status.st_mode));
    FileText contents;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got == 0) return contents;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return unreadable(systemMessage(errno));
        contents.text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

int printSummary(const std::string& path) {
    const FileText contents = readWholeFile(path);
    if (!contents.problem.empty()) {
        std::fprintf(stderr, "szamolas: a napló nem olvasható: %s: %s\n", path.c_str(),
                     contents.problem.c_str());
        return 1;
    }
    std::istringstream text(contents.text);
    const Summary summary = summarize(text, namesCollation());
    const HeadingStyle style = headingStyle();
    // Written as bytes: nothing in it ends the output early.
    const std::string table = formatSummary(summary, style.bold, style.normal);
    std::fwrite(table.data(), 1, table.size(), stdout);
    if (!summary.malformedLines.empty()) {
        std::fprintf(stderr, "szamolas: %zu hibás sor kimaradt (%s. sor)\n",
                     summary.malformedLines.size(), lineList(summary.malformedLines).c_str());
    }
    return 0;
}

}  // namespace szamolas
