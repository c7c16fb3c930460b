/*
 * Reads a run log, summarizes it and writes the table to standard output, while problems go to
 * standard error. The file is read whole before anything is printed, so an unreadable one leaves
 * standard output empty. headingStyle supplies the codes for bold headings, or two empty strings
 * for plain ones.
 */
#include "app/summary_command.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <utility>
#include <variant>

#include "record/log_file.h"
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
    // Both are needed: without the code that ends bold, the text after a heading would stay bold.
    if (style.bold.empty() || style.normal.empty()) return {};
    return style;
}

// Joins the numbers with commas and stops after ten, so that a badly damaged log still gives a
// short message: twelve numbers show as the first ten and then an ellipsis.
std::string lineList(const std::vector<int>& numbers) {
    constexpr size_t kShown = 10;
    std::string list;
    for (size_t i = 0; i < numbers.size() && i < kShown; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
    }
    if (numbers.size() > kShown) list += ", …";
    return list;
}

}  // namespace

int printSummary(const std::string& path) {
    auto contents = readLogText(path);
    if (const auto* problem = std::get_if<LogReadProblem>(&contents)) {
        std::fprintf(stderr, "szamolas: a napló nem olvasható: %s: %s\n", path.c_str(),
                     problem->why.c_str());
        return 1;
    }
    std::istringstream text(std::get<std::string>(std::move(contents)));
    const Summary summary = summarize(text, namesCollation());
    const HeadingStyle style = headingStyle();
    // Written as bytes: nothing in it ends the output early.
    const std::string table = formatSummary(summary, style.bold, style.normal);
    std::fwrite(table.data(), 1, table.size(), stdout);
    // Reported after the table, and without changing the status: the remaining lines still made a
    // summary.
    if (!summary.malformedLines.empty()) {
        std::fprintf(stderr, "szamolas: %zu hibás sor kimaradt (%s. sor)\n",
                     summary.malformedLines.size(), lineList(summary.malformedLines).c_str());
    }
    return 0;
}

}  // namespace szamolas
