#include "app/summary_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "record/summary.h"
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

// The whole file, or empty with errno set.
std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

int printSummary(const std::string& path) {
    const auto contents = readWholeFile(path);
    if (!contents) {
        std::fprintf(stderr, "szamolas: a napló nem olvasható: %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::istringstream text(*contents);
    const Summary summary = summarize(text, namesCollation());
    const HeadingStyle style = headingStyle();
    std::fputs(formatSummary(summary, style.bold, style.normal).c_str(), stdout);
    if (!summary.malformedLines.empty()) {
        std::fprintf(stderr, "szamolas: %zu hibás sor kimaradt (%s. sor)\n",
                     summary.malformedLines.size(), lineList(summary.malformedLines).c_str());
    }
    return 0;
}

}  // namespace szamolas
