// A pupil's program at the moment its evaluation is shown, many times over:
// waits until its standard input closes, so that many can be let go at once,
// then appends COUNT records for NAME to PATH through the program's own log,
// saying "went on N" on standard output each time the log lets it go on.
// Exits 1, with the unwritten records on standard error, when any failed, or
// with the one line of the refusal when the log cannot be used at all.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "evaluation/evaluation_screen.h"
#include "record/csv_run_log.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: record_writer PATH NAME COUNT\n");
        return 2;
    }
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    std::optional<szamolas::CsvRunLog> opened;
    try {
        opened.emplace(argv[1], argv[2]);
    } catch (const szamolas::RecordFileError& refused) {
        std::fprintf(stderr, "szamolas: %s\n", refused.what());
        return 1;
    }
    szamolas::CsvRunLog& log = *opened;
    const int count = std::stoi(argv[3]);
    szamolas::ExerciseSettings settings;
    settings.levelLabel = "4";
    // At least the 4 tasks that a run has, so that the summary takes the lines.
    settings.taskCount = static_cast<float>(std::max(count, 4));
    settings.timeLimit = "001500";
    szamolas::DrillCounters counters;
    counters.elapsedText = "000312";
    for (int run = 1; run <= count; ++run) {
        // The last task number tells the runs of one writer apart.
        counters.lastTaskNumber = static_cast<float>(run);
        log.addRun(settings, counters, szamolas::evaluationFigures(settings, counters));
        // One write of its own, so that a trace shows where it falls.
        const std::string wentOn = "went on " + std::to_string(run) + "\n";
        if (::write(STDOUT_FILENO, wentOn.data(), wentOn.size()) < 0) return 2;
    }
    log.finish();
    std::fputs(log.unwrittenReport().c_str(), stderr);
    return log.allWritten() ? 0 : 1;
}
