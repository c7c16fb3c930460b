// The class log in a real terminal. Under a file-size limit (ulimit -f),
// with the log at or just below it, the record cannot be written whole: the
// pupil works on undisturbed, and once the terminal is given back the record
// is reported whole as missing, and the file holds only whole lines. A FIFO
// at the log's path is refused before anything is drawn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "pupil_steps.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr long kLimitBytes = 4096;

// Whole lines of `size` bytes: the header, records, and blank lines (CR LF,
// and one LF where a byte is left) to fill the last bytes.
std::string logOfSize(size_t size) {
    std::string text =
        "időpont,név,szint,feladatok,időkorlát,munkaidő,utolsó feladat,helyes,százalék,érdemjegy"
        "\r\n";
    const std::string record = "2026-12-01T08:00:00+01:00,Nagy Péter,1,4,,00:00:10,4,4,100,5\r\n";
    while (text.size() + record.size() <= size) text += record;
    while (text.size() + 2 <= size) text += "\r\n";
    if (text.size() < size) text += "\n";
    return text;
}

struct LimitCase {
    std::string name;
    size_t logBytes;  // the log's size when the program starts
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// At the limit, the write is refused with SIGXFSZ, which must be a failed
// write rather than the end of the program; 40 bytes below it, the kernel
// takes part of the line, and that part is taken back.
TEST_P(FileSizeLimit, TheRunGoesOnAndTheRecordIsReportedAtTheEnd) {
    const testing::TempDir folder("szamolas_limit");
    const fs::path log = folder.path() / "napló.csv";
    const std::string before = logOfSize(GetParam().logBytes);
    ASSERT_EQ(before.size(), GetParam().logBytes);
    std::ofstream(log, std::ios::binary) << before;
    const fs::path errors = folder.path() / "stderr";
    const fs::path script = folder.path() / "szamolas-limited";
    // prlimit sets RLIMIT_FSIZE in bytes, as ulimit -f does in blocks, and
    // execs the program, so that the pid stays.
    std::ofstream(script) << "#!/bin/sh\nexec prlimit --fsize=" << kLimitBytes << " '" << kProgram
                          << "' --silent --log '" << log.string() << "' --name 'Kiss Anna' 2>'"
                          << errors.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    TmuxDriver pupil(script.string(), {});
    startRun(pupil, "1", 4);
    const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
    playRun(pupil, plan);
    expectEvaluation(pupil, plan);
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.ending(20s), std::optional(exitedWith(1)));
    expectTerminalGivenBack(pupil);

    const std::string report = testing::fileText(errors);
    const size_t firstBreak = report.find('\n');
    ASSERT_NE(firstBreak, std::string::npos) << report;
    EXPECT_TRUE(report.starts_with("szamolas: 1 menet nem került a naplóba (" + log.string()))
        << report;
    EXPECT_NE(report.find(",Kiss Anna,1,4,,"), std::string::npos) << report;
    EXPECT_EQ(testing::fileText(log), before) << "only whole lines in the log";
    std::cout << "[ report ] " << report.substr(0, firstBreak) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Table, FileSizeLimit,
                         ::testing::Values(LimitCase{"AtTheLimit", kLimitBytes},
                                           LimitCase{"JustBelowTheLimit", kLimitBytes - 40}),
                         ByName());

// Opened for writing, a FIFO without a reader would block before the first
// screen, and the pupil would look at a blank terminal for ever.
TEST(ClassLogInATerminal, AFifoAtTheLogsPathIsRefusedInOneLineBeforeAnythingIsDrawn) {
    const testing::TempDir folder("szamolas_limit");
    const fs::path fifo = folder.path() / "napló.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    SessionOptions options{250, 25};
    options.arguments = {"--log", fifo.string()};
    TmuxDriver pupil(kProgram, options);
    EXPECT_EQ(pupil.ending(10s), std::optional(exitedWith(1)));
    const Grid after = pupil.capture();
    std::vector<std::string> written;
    for (const std::string& line : after.terminalLines) {
        if (!line.empty()) written.push_back(line);
    }
    EXPECT_EQ(written,
              std::vector<std::string>{"szamolas: a napló nem nyitható meg hozzáírásra: " +
                                       fifo.string() + ": csővezeték (FIFO), nem közönséges fájl"});
    expectTerminalGivenBack(pupil);
}

// A pupil in the Hungarian locale, whose numbers have a decimal comma: the
// evaluation shows 66.6 as it is designed to, the record holds the same, and
// the summary takes the line.
TEST(ClassLogInATerminal, TheHungarianLocaleKeepsThePercentagesPoint) {
    const testing::TempDir folder("szamolas_limit");
    const fs::path log = folder.path() / "napló.csv";
    SessionOptions options{80, 25, {"TERM=tmux-256color", "LANG=hu_HU.UTF-8"}};
    options.arguments = {"--silent", "--log", log.string(), "--name", "Kiss Anna"};
    TmuxDriver pupil(kProgram, options);
    startRun(pupil, "1", 6);
    const RunPlan plan{
        "1",
        {Answer::Wrong, Answer::Right, Answer::Wrong, Answer::Right, Answer::Right, Answer::Right},
        4,
        "66.6",
        "3"};
    playRun(pupil, plan);
    expectEvaluation(pupil, plan);
    pupil.type("n");
    EXPECT_EQ(pupil.ending(20s), std::optional(exitedWith(0)));
    const std::string text = testing::fileText(log);
    EXPECT_NE(text.find(",Kiss Anna,1,6,,"), std::string::npos) << text;
    EXPECT_NE(text.find(",6,4,66.6,3\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace szamolas::e2e
