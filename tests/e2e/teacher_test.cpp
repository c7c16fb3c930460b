// The teacher's options in a real terminal: a whole run recorded and read
// back, a log on a full device, a log that another program keeps locked,
// mistakes that must leave the terminal untouched, and a silent start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "full_filesystem.h"
#include "lock_holder.h"
#include "pupil_steps.h"
#include "record_rows.h"

namespace szamolas::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPupilName = "Kovács \"Kis\" Anna, 3.b";
const std::vector<std::string> kRecordHeader = {
    "időpont",        "név",    "szint",    "feladatok", "időkorlát", "munkaidő",
    "utolsó feladat", "helyes", "százalék", "érdemjegy"};

// A private folder for one test, removed afterwards.
class Folder : public testing::TempDir {
public:
    Folder() : TempDir("szamolas_teacher") {}
};

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The driver starts a program without arguments: a script in `folder` that
// starts the real one with them (exec keeps the pid), standard error into
// `errFile` when given, else into the pane.
std::string programWith(const fs::path& folder, const std::vector<std::string>& args,
                        const fs::path& errFile = {}) {
    const fs::path script = folder / "szamolas-with-arguments";
    std::ofstream out(script);
    out << "#!/bin/sh\nexec " << shellQuoted(kProgram);
    for (const std::string& a : args) out << ' ' << shellQuoted(a);
    if (!errFile.empty()) out << " 2>" << shellQuoted(errFile.string());
    out << '\n';
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

using testing::fileText;

// The local time stamp as seconds since the epoch, or -1 when malformed.
std::time_t secondsOf(const std::string& stamp) {
    static const std::regex form(
        R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))");
    std::smatch m;
    if (!std::regex_match(stamp, m, form)) return -1;
    std::tm fields{};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    const int offset = (std::stoi(m[8]) * 3600 + std::stoi(m[9]) * 60) * (m[7] == "-" ? -1 : 1);
    return timegm(&fields) - offset;
}

// The figures of an evaluation screen, as they would stand in a record.
std::vector<std::string> shownFigures(const Grid& grid) {
    const auto valueOf = [&](int row) {
        const std::string text = grid.text(row, 25, 16);
        return text.substr(0, text.find(' '));
    };
    const std::string level = grid.text(4, 25, 10);
    return {level.substr(0, level.find(' ')),
            valueOf(8),
            "00:" + grid.text(6, 24, 5),
            valueOf(10),
            valueOf(12),
            valueOf(14),
            grid.text(18, 25, 1)};
}

TEST(TeacherRecord, AWholeRunIsRecordedAsItsEvaluationShowsIt) {
    Folder folder;
    const fs::path log = folder.path() / "osztály 3.b.csv";
    TmuxDriver pupil(programWith(folder.path(), {"--log", log.string(), "--name", kPupilName}), {});
    const std::time_t started = std::time(nullptr);
    startRun(pupil, "1", 4);
    const RunPlan plan{
        "1", {Answer::Right, Answer::Wrong, Answer::Right, Answer::Right}, 3, "75", "4"};
    playRun(pupil, plan);
    const Grid evaluation = expectEvaluation(pupil, plan);
    const std::time_t shown = std::time(nullptr);
    // The record is on the disk while the evaluation is still on the screen.
    const auto rows = csvRows(fileText(log));
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.exitStatus(), 0);
    expectTerminalGivenBack(pupil);

    ASSERT_EQ(rows.size(), 2u) << fileText(log);
    EXPECT_EQ(rows[0], kRecordHeader);
    const std::vector<std::string>& record = rows[1];
    ASSERT_EQ(record.size(), 10u);
    const std::time_t ended = secondsOf(record[0]);
    EXPECT_GE(ended, started) << record[0];
    EXPECT_LE(ended, shown) << record[0];
    EXPECT_EQ(record[1], kPupilName);
    EXPECT_EQ(record[4], "") << "no time limit";
    const std::vector<std::string> figures = shownFigures(evaluation);
    EXPECT_EQ(
        (std::vector{record[2], record[3], record[5], record[6], record[7], record[8], record[9]}),
        figures)
        << evaluation.dump();
    EXPECT_EQ(figures, (std::vector<std::string>{"1", "4", figures[2], "4", "3", "75", "4"}));
    // RFC 4180 lines end with CR LF.
    const std::string text = fileText(log);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1);
    EXPECT_TRUE(text.ends_with("\r\n"));
}

// A full filesystem takes the file open and refuses every write. The pupil
// sees nothing of it; once the terminal is given back, both records come whole.
TEST(TeacherRecord, WritesThatFailLeaveTheRunsAloneAndAreReportedAtTheEnd) {
    Folder folder;
    const fs::path errors = folder.path() / "stderr";
    const FullFilesystem full(folder.path());
    TmuxDriver pupil(
        programWith(folder.path(), {"--log", full.file().string(), "--name", kPupilName}, errors),
        {});
    startRun(pupil, "1", 4);
    std::vector<Grid> evaluations;
    {
        const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
        playTasks(pupil, "1", 4, [](int, const PosedTask&) { return Answer::Right; });
        evaluations.push_back(expectEvaluation(pupil, plan));
    }
    pupil.type("i");
    waitOrFail(pupil, shows(kKeepSettingsQuestion), "keep settings question");
    pupil.type("i");
    waitOrFail(pupil, shows(kStartPrompt), "start prompt");
    pupil.press("Space");
    {
        const RunPlan plan{
            "1", {Answer::Wrong, Answer::Right, Answer::Right, Answer::Right}, 3, "75", "4"};
        playRun(pupil, plan);
        evaluations.push_back(expectEvaluation(pupil, plan));
    }
    EXPECT_EQ(fileText(errors), "") << "nothing is said while the terminal is the program's";
    pupil.type("n");
    waitOrFail(pupil, shows(kClosingScreen), "closing screen");
    EXPECT_EQ(pupil.exitStatus(), 1);
    expectTerminalGivenBack(pupil);

    const std::string report = fileText(errors);
    const size_t firstBreak = report.find('\n');
    ASSERT_NE(firstBreak, std::string::npos) << report;
    EXPECT_EQ(report.substr(0, firstBreak),
              "szamolas: 2 menet nem került a naplóba (" + full.file().string() +
                  ": az írás nem sikerült: No space left on device); a kimaradt sorok:");
    const auto rows = csvRows(report.substr(firstBreak + 1));
    ASSERT_EQ(rows.size(), 2u) << report;
    for (size_t run = 0; run < rows.size(); ++run) {
        ASSERT_EQ(rows[run].size(), 10u) << report;
        EXPECT_GT(secondsOf(rows[run][0]), 0) << rows[run][0];
        EXPECT_EQ(rows[run][1], kPupilName);
        EXPECT_EQ(rows[run][4], "");
        EXPECT_EQ((std::vector{rows[run][2], rows[run][3], rows[run][5], rows[run][6], rows[run][7],
                               rows[run][8], rows[run][9]}),
                  shownFigures(evaluations[run]));
    }
}

// The evaluation as it stands while its record is being written: the
// question under it has not come yet.
bool evaluationWithoutQuestion(const Grid& grid) {
    return shows({{2, "               Értékelés"}, {18, "            Érdemjegy:  5"}})(grid) &&
           grid.blankRow(21);
}

const std::string kNeverWritable =
    "a napló nem vált írhatóvá, amíg a program futott (más program tartja zárolva, vagy a "
    "tárolója nem válaszol)";

// The signal masks of the program's threads other than its main one, as
// the kernel shows them.
std::vector<unsigned long long> otherThreadsBlocked(pid_t pid) {
    std::vector<unsigned long long> masks;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        if (task.path().filename() == std::to_string(pid)) continue;
        std::istringstream status(fileText(task.path() / "status"));
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("SigBlk:")) continue;
            masks.push_back(std::stoull(line.substr(7), nullptr, 16));
        }
    }
    return masks;
}

bool blocksEveryEndingSignal(unsigned long long mask) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) {
        if ((mask & (1ULL << (signal - 1))) == 0) return false;
    }
    return true;
}

// A pupil who runs into a log that another program keeps locked for ever:
// the log's file with its header, the lock, and the program up to the
// evaluation of a run of four right answers.
struct LockedLogRun {
    Folder folder;
    fs::path log = folder.path() / "osztály 3.b.csv";
    fs::path errors = folder.path() / "stderr";
    std::string header = [] {
        std::string line;
        for (const std::string& field : kRecordHeader) line += (line.empty() ? "" : ",") + field;
        return line + "\r\n";
    }();
    std::unique_ptr<testing::LockHolder> holder;
    std::unique_ptr<TmuxDriver> pupil;

    // Up to the moment the evaluation shows and its record waits.
    Grid untilTheRecordWaits() {
        std::ofstream(log, std::ios::binary) << header;
        holder = std::make_unique<testing::LockHolder>(log);
        pupil = std::make_unique<TmuxDriver>(
            // Silent, so that the record's writer is the only thread beside the main one.
            programWith(folder.path(), {"--silent", "--log", log.string(), "--name", kPupilName},
                        errors),
            SessionOptions{});
        startRun(*pupil, "1", 4);
        playTasks(*pupil, "1", 4, [](int, const PosedTask&) { return Answer::Right; });
        return waitOrFail(*pupil, evaluationWithoutQuestion, "evaluation while its record waits");
    }

    // Once the program has ended: the one record, reported whole as missing
    // with the figures of `evaluation`, and nothing new in the file.
    void expectTheRecordReported(const Grid& evaluation) {
        const std::string report = fileText(errors);
        const size_t firstBreak = report.find('\n');
        ASSERT_NE(firstBreak, std::string::npos) << report;
        EXPECT_EQ(report.substr(0, firstBreak), "szamolas: 1 menet nem került a naplóba (" +
                                                    log.string() + ": " + kNeverWritable +
                                                    "); a kimaradt sorok:");
        const auto rows = csvRows(report.substr(firstBreak + 1));
        ASSERT_EQ(rows.size(), 1u) << report;
        ASSERT_EQ(rows[0].size(), 10u) << report;
        EXPECT_EQ(rows[0][1], kPupilName);
        EXPECT_EQ((std::vector{rows[0][2], rows[0][3], rows[0][5], rows[0][6], rows[0][7],
                               rows[0][8], rows[0][9]}),
                  shownFigures(evaluation))
            << evaluation.dump();
        EXPECT_EQ(fileText(log), header);
    }
    // Ctrl-C, then the end as a pupil and the teacher see it: by the signal,
    // the terminal given back, the record on standard error. Gives the
    // seconds from the key to the end.
    double endWithCtrlC(const Grid& evaluation) {
        pupil->press("C-c");
        const auto pressed = Clock::now();
        const auto ending = pupil->ending();
        const double toEnd = secondsSince(pressed);
        EXPECT_EQ(ending, std::optional(killedBy(SIGINT))) << "Ctrl-C did not end the program";
        expectTerminalGivenBack(*pupil);
        expectTheRecordReported(evaluation);
        return toEnd;
    }
};

// The evaluation shows at once, the question under it after the record's
// bounded wait, and the pupil goes on; Ctrl-C at the next question ends the
// program promptly, the terminal given back and the record on standard error.
TEST(TeacherRecord, ALogLockedForEverHoldsTheEvaluationUpBrieflyAndCtrlCStillEndsTheProgram) {
    LockedLogRun run;
    run.untilTheRecordWaits();
    TmuxDriver& pupil = *run.pupil;
    const auto evaluationSeen = Clock::now();
    // The writer, caught in the lock, takes no signal: the kernel gives them
    // to the main thread, whose waits act on them.
    const auto pid = pupil.programPid();
    ASSERT_TRUE(pid);
    const auto masks = otherThreadsBlocked(*pid);
    EXPECT_EQ(masks.size(), 1u) << "one writer thread";
    for (const unsigned long long mask : masks) {
        EXPECT_TRUE(blocksEveryEndingSignal(mask)) << std::hex << mask;
    }
    const RunPlan plan{"1", std::vector(4, Answer::Right), 4, "100", "5"};
    const Grid evaluation = expectEvaluation(pupil, plan);
    const double toQuestion = secondsSince(evaluationSeen);
    pupil.type("i");
    waitOrFail(pupil, shows(kKeepSettingsQuestion), "keep settings question");
    EXPECT_EQ(fileText(run.errors), "") << "nothing is said while the terminal is the program's";
    const double toEnd = run.endWithCtrlC(evaluation);
    // The wait is 2 s; generous bounds for a loaded machine.
    EXPECT_LT(toQuestion, 10.0);
    EXPECT_LT(toEnd, 5.0);
    std::cout << "[ timing ] locked log: evaluation to the question " << toQuestion
              << " s; Ctrl-C at the next question to the end " << toEnd << " s\n";
}

// Ctrl-C while the program waits for the record: the wait lets the signal
// in, and the program ends without waiting out the rest of it.
TEST(TeacherRecord, CtrlCWhileTheRecordWaitsForALockedLogEndsTheProgramAtOnce) {
    LockedLogRun run;
    const Grid evaluation = run.untilTheRecordWaits();
    const double toEnd = run.endWithCtrlC(evaluation);
    // Had the wait held the signal back, the program would end only after
    // its 2 s and the half second at the end; it takes about that half second.
    EXPECT_LT(toEnd, 2.0) << "the wait for the record held Ctrl-C back";
    std::cout << "[ timing ] Ctrl-C while the record waits for a locked log: ended after " << toEnd
              << " s\n";
}

struct RefusedStart {
    std::string name;
    std::vector<std::string> args;  // "@" is the test's folder
    int status;
    std::string message;  // "@" is the test's folder
};

void PrintTo(const RefusedStart& c, std::ostream* out) {
    *out << c.name;
}

std::string inFolder(std::string text, const fs::path& folder) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, folder.string());
    }
    return text;
}

class RefusedStartInATerminal : public ::testing::TestWithParam<RefusedStart> {};

// The one line is all that reaches the terminal: no screen was drawn, the
// modes are as they were.
TEST_P(RefusedStartInATerminal, SaysOneLineAndLeavesTheTerminalAlone) {
    const RefusedStart& c = GetParam();
    Folder folder;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inFolder(a, folder.path()));
    // Wide enough that the line does not wrap.
    TmuxDriver pupil(programWith(folder.path(), args), {250, 25});
    EXPECT_EQ(pupil.exitStatus(), c.status);
    const Grid after = pupil.capture();
    std::vector<std::string> written;
    for (const std::string& line : after.terminalLines) {
        if (!line.empty()) written.push_back(line);
    }
    EXPECT_EQ(written, std::vector{inFolder(c.message, folder.path())});
    expectTerminalGivenBack(pupil);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStartInATerminal,
    ::testing::Values(
        RefusedStart{
            "UnknownOption",
            {"--hang"},
            2,
            "szamolas: ismeretlen vagy nem egyértelmű kapcsoló: --hang; lásd: szamolas --help"},
        RefusedStart{"StrayOperand",
                     {"--silent", "3.b"},
                     2,
                     "szamolas: fölösleges argumentum: 3.b; lásd: szamolas --help"},
        RefusedStart{"NameWithALineBreak",
                     {"--name", "Kiss\nAnna"},
                     2,
                     "szamolas: a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 "
                     "szöveg legyen; lásd: szamolas --help"},
        RefusedStart{"LogInAMissingFolder",
                     {"--log", "@/nincs/napló.csv"},
                     1,
                     "szamolas: a napló nem nyitható meg hozzáírásra: @/nincs/napló.csv: No such "
                     "file or directory"},
        RefusedStart{"LogIsADirectory",
                     {"--log", "@"},
                     1,
                     "szamolas: a napló nem nyitható meg hozzáírásra: @: Is a directory"}),
    ByName());

// ALSA's default device, set in the pupil's own configuration, records to a
// file: a silent start never opens it, a normal one does. Either way the
// title flashes for the tune's length.
TEST(Silent, OpensNoSoundDeviceAndStillFlashesTheTitleForTheTune) {
    struct Start {
        Folder folder;
        std::unique_ptr<TmuxDriver> pupil;
        fs::path recording() const { return folder.path() / "stream.raw"; }
    };
    const auto start = [](Start& s, bool silent) {
        std::ofstream(s.folder.path() / ".asoundrc")
            << "pcm.!default { type file; slave.pcm \"null\"; file \"" << s.recording().string()
            << "\"; format \"raw\" }\n";
        std::vector<std::string> args;
        if (silent) args.push_back("--silent");
        s.pupil = std::make_unique<TmuxDriver>(
            programWith(s.folder.path(), args),
            SessionOptions{
                80,
                25,
                {"TERM=tmux-256color", "LANG=C.UTF-8", "HOME=" + s.folder.path().string()}});
    };
    Start silent, sounding;
    start(silent, true);
    start(sounding, false);
    // Both at once, looked at in turn, so that neither tune is missed.
    struct Seen {
        bool lit = false, inverse = false, question = false;
        double seconds = 0;
    };
    std::map<const Start*, Seen> seen;
    const auto isQuestion = shows(kDifficultyQuestion);
    const auto deadline = Clock::now() + kPastTheTune;
    while ((!seen[&silent].question || !seen[&sounding].question) && Clock::now() < deadline) {
        for (const Start* s : {&silent, &sounding}) {
            Seen& look = seen[s];
            if (look.question) continue;
            const Grid grid = s->pupil->capture();
            if (grid.fits && grid.row(kTitleRow) == kTitle) {
                const ScreenCell& cell = grid.cell(kTitleRow, 10);
                const Color fg = colorOfNumber(cell.fg), bg = colorOfNumber(cell.bg);
                look.lit = look.lit || (fg == kRed && bg == kWhite);
                look.inverse = look.inverse || (fg == kWhite && bg == kRed);
            }
            if (isQuestion(grid)) {
                look.question = true;
                look.seconds = secondsSince(s->pupil->startTime());
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    for (const Start* s : {&silent, &sounding}) {
        const Seen& look = seen[s];
        const char* which = s == &silent ? "silent" : "normal";
        ASSERT_TRUE(look.question) << which << s->pupil->lastCapture().dump();
        EXPECT_TRUE(look.lit && look.inverse) << which;
        EXPECT_GE(look.seconds, 9.0) << which;
        std::cout << "[ timing ] difficulty question " << look.seconds << " s after a " << which
                  << " start\n";
    }
    EXPECT_FALSE(fs::exists(silent.recording())) << "--silent opened the sound device";
    EXPECT_TRUE(fs::exists(sounding.recording())) << "the normal start found no device";
}

}  // namespace
}  // namespace szamolas::e2e
