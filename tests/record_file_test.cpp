// The record file as many real processes share it: whole lines under a lock,
// each in one write and on the disk before the writer goes on, a write that
// a full filesystem cuts short taken back whole, and a file that hangs (a
// lock held for ever, a write that never returns) holding the writer up for
// a bounded time only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "lock_holder.h"
#include "record/csv_reader.h"
#include "record/csv_run_log.h"
#include "record/run_record.h"
#include "silent_filesystem.h"

namespace szamolas {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::TempDir;

const std::string kWriter = SZAMOLAS_RECORD_WRITER;

// The file's lines, each without its CR LF; `whole` is false when any line
// break is not CR LF or the file does not end with one.
struct Lines {
    std::vector<std::string> lines;
    bool whole = true;
};

Lines splitLines(const std::string& text) {
    Lines split;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        split.lines.push_back(text.substr(from, end - from));
    }
    split.whole = from == text.size();
    for (const std::string& line : split.lines) {
        if (line.find_first_of("\r\n") != std::string::npos) split.whole = false;
    }
    return split;
}

std::string writerName(int writer) {
    return "tanuló " + std::to_string(writer) + ", \"" + std::to_string(writer % 7) + ".b\"";
}

TEST(RecordFile, FortyProgramsAtOnceLeaveEveryLineWhole) {
    constexpr int kWriters = 40;
    constexpr int kRunsEach = 25;
    TempDir dir("szamolas_record");
    const fs::path file = dir.path() / "osztaly.csv";
    // All forty wait on one pipe and start writing when it closes.
    int release[2];
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const fs::path out = dir.path() / ("out" + std::to_string(w));
        testing::Streams streams =
            testing::intoFiles(out, dir.path() / ("err" + std::to_string(w)));
        streams.inputFd = release[0];
        writers.push_back(
            testing::spawnChild({kWriter, file.string(), writerName(w), std::to_string(kRunsEach)},
                                {"LANG=C.UTF-8"}, streams));
    }
    ::close(release[0]);
    const auto start = std::chrono::steady_clock::now();
    ::close(release[1]);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(testing::waitForChild(writers[w]), 0)
            << fileText(dir.path() / ("err" + std::to_string(w)));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const Lines split = splitLines(fileText(file));
    EXPECT_TRUE(split.whole);
    ASSERT_FALSE(split.lines.empty());
    EXPECT_EQ(split.lines.front(), kRecordHeader);
    std::map<std::string, std::set<int>> runsOf;
    int headers = 0, malformed = 0;
    for (const std::string& line : split.lines) {
        if (line == kRecordHeader) {
            ++headers;
            continue;
        }
        const auto fields = parseCsvLine(line);
        if (!fields || fields->size() != 10) {
            ++malformed;
            ADD_FAILURE() << "torn line: " << line;
            continue;
        }
        runsOf[(*fields)[1]].insert(std::stoi((*fields)[6]));
    }
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(split.lines.size(), 1u + kWriters * kRunsEach);
    ASSERT_EQ(runsOf.size(), static_cast<size_t>(kWriters));
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(runsOf[writerName(w)].size(), static_cast<size_t>(kRunsEach)) << writerName(w);
    }
    std::cout << "[ figure ] " << kWriters << " processes x " << kRunsEach
              << " records into one file: " << split.lines.size() - headers << " whole lines, "
              << headers << " header, " << malformed << " torn, " << ms << " ms in all\n";
    RecordProperty("forty_writers_ms", std::to_string(ms));
}

// strace -f's calls, each whole even when strace split it round another
// thread's call. A split call counts where it returned, or where it began
// when `placeAtEntry` picks it.
std::vector<std::string> tracedCalls(const std::string& trace,
                                     const std::function<bool(const std::string&)>& placeAtEntry) {
    std::vector<std::optional<std::string>> calls;  // empty: counted where it returns
    std::map<std::string, std::pair<size_t, std::string>> unfinished;  // thread -> slot, start
    std::istringstream lines(trace);
    const std::regex resumed(R"(<\.\.\. \w+ resumed>)");
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        const std::string thread = line.substr(0, blank);
        std::string call = line.substr(line.find_first_not_of(' ', blank));
        std::smatch match;
        if (const size_t cut = call.find(" <unfinished ...>"); cut != std::string::npos) {
            call.resize(cut);
            unfinished[thread] = {calls.size(), call};
            calls.emplace_back(std::nullopt);
        } else if (std::regex_search(call, match, resumed) && unfinished.count(thread)) {
            const auto [slot, start] = unfinished[thread];
            unfinished.erase(thread);
            const std::string whole = start + match.suffix().str();
            if (placeAtEntry(whole)) {
                calls[slot] = whole;
            } else {
                calls.emplace_back(whole);
            }
        } else {
            calls.emplace_back(call);
        }
    }
    std::vector<std::string> texts;
    for (const auto& call : calls) {
        if (call) texts.push_back(*call);
    }
    return texts;
}

// What the writer asks of the kernel, as strace saw it in every thread: for
// every record the lock, one write of the whole line, the flush to disk, and
// only then does the program go on (its "went on" on standard output) and
// the next record begin.
void expectEachRecordLockedWrittenOnceAndFlushed(bool headerWithoutLineEnd) {
    TempDir dir("szamolas_record");
    const fs::path file = dir.path() / "osztaly.csv";
    const fs::path trace = dir.path() / "trace";
    if (headerWithoutLineEnd) std::ofstream(file, std::ios::binary) << kRecordHeader;
    const auto done = testing::runChild(
        {"strace", "-f", "-o", trace.string(), "-e", "trace=openat,flock,write,fsync,close",
         kWriter, file.string(), "Kiss Anna", "3"},
        // LeakSanitizer cannot work under ptrace.
        {"LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"}, dir.path());
    ASSERT_EQ(done.status, 0) << done.err;
    ASSERT_EQ(done.out, "went on 1\nwent on 2\nwent on 3\n");
    const auto wentOn = [](const std::string& call) { return call.starts_with("write(1, "); };
    // The calls on the record file's descriptor and the program going on, in order.
    std::vector<std::string> calls;
    std::string fd;
    // Opened for reading and appending by its name in its folder, or made
    // unnamed in that folder and linked in.
    const std::regex opened(R"re(openat\(\d+, "(osztaly\.csv|\.)", O_RDWR.*= (\d+))re");
    for (const std::string& line : tracedCalls(fileText(trace), wentOn)) {
        std::smatch match;
        if (std::regex_search(line, match, opened)) {
            fd = match[2];
            calls.push_back("open");
        } else if (wentOn(line)) {
            calls.push_back("went on");
        } else if (!fd.empty() && line.starts_with("flock(" + fd + ", LOCK_EX)")) {
            calls.push_back("lock");
        } else if (!fd.empty() && line.starts_with("write(" + fd + ",")) {
            calls.push_back("write");
        } else if (!fd.empty() && line.starts_with("fsync(" + fd + ")")) {
            calls.push_back(line.ends_with("= 0") ? "fsync" : "fsync failed");
        } else if (!fd.empty() && line.starts_with("close(" + fd + ")")) {
            calls.push_back("close");
            fd.clear();
        }
    }
    // A file that is there is opened once before any run, to see that it
    // can be appended to; where there is none, starting makes none.
    std::vector<std::string> expected;
    if (headerWithoutLineEnd) expected = {"open", "close"};
    for (int run = 0; run < 3; ++run) {
        expected.insert(expected.end(), {"open", "lock", "write", "fsync", "close", "went on"});
    }
    EXPECT_EQ(calls, expected) << fileText(trace);
    const Lines split = splitLines(fileText(file));
    EXPECT_TRUE(split.whole);
    EXPECT_EQ(split.lines.size(), 4u);
    EXPECT_EQ(split.lines.front(), kRecordHeader);
}

// Two starts: no file at all, so that the first record makes it with its
// header; and a file whose header a spreadsheet saved without its line end,
// so that the first record brings that line end along in its one write.
TEST(RecordFile, EachRecordIsLockedWrittenOnceAndFlushedBeforeTheProgramGoesOn) {
    for (const bool headerWithoutLineEnd : {false, true}) {
        SCOPED_TRACE(headerWithoutLineEnd ? "a header without its line end" : "no file");
        expectEachRecordLockedWrittenOnceAndFlushed(headerWithoutLineEnd);
    }
}

// The report's first line and the records printed whole under it.
struct Report {
    std::string heading;
    std::vector<std::vector<std::string>> records;
};

Report reportOf(const std::string& err) {
    Report report;
    std::istringstream lines(err);
    std::getline(lines, report.heading);
    for (std::string line; std::getline(lines, line);) {
        const auto fields = parseCsvLine(line);
        report.records.push_back(fields.value_or(std::vector<std::string>{"torn: " + line}));
    }
    return report;
}

const std::string kHeaderLine = std::string(kRecordHeader) + "\r\n";

// Another pupil's program holds the lock for ever. Each record holds the
// writer up for the bound only, the runs go on, and at the end both records
// are reported whole as missing, which they are: none is in the file.
TEST(RecordFile, ALockHeldForEverHoldsEachRecordUpForABoundedTimeAndBothAreReported) {
    TempDir dir("szamolas_record");
    const fs::path file = dir.path() / "osztaly.csv";
    std::ofstream(file, std::ios::binary) << kHeaderLine;
    testing::LockHolder holder(file);
    const auto start = std::chrono::steady_clock::now();
    const pid_t writer =
        testing::spawnChild({kWriter, file.string(), "Kiss, \"Kis\" Anna", "2"}, {"LANG=C.UTF-8"},
                            testing::intoFiles(dir.path() / "out", dir.path() / "err"));
    const auto status = testing::waitForChildWithin(writer, std::chrono::seconds(60));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status) << "the writer hung on the held lock";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(fileText(dir.path() / "out"), "went on 1\nwent on 2\n");
    const Report report = reportOf(fileText(dir.path() / "err"));
    EXPECT_EQ(report.heading,
              "szamolas: 2 menet nem került a naplóba (" + file.string() +
                  ": a napló nem vált írhatóvá, amíg a program futott (más program tartja "
                  "zárolva, vagy a tárolója nem válaszol)); a kimaradt sorok:");
    ASSERT_EQ(report.records.size(), 2u);
    for (size_t run = 0; run < 2; ++run) {
        ASSERT_EQ(report.records[run].size(), 10u) << report.records[run][0];
        EXPECT_EQ(report.records[run][1], "Kiss, \"Kis\" Anna");
        EXPECT_EQ(report.records[run][6], std::to_string(run + 1));
    }
    EXPECT_EQ(fileText(file), kHeaderLine);
    std::cout << "[ figure ] two records behind a lock held for ever: the writer ended after "
              << seconds << " s\n";
    RecordProperty("held_lock_seconds", std::to_string(seconds));
}

// The program has given a record up while its writer still waits for the
// lock; when the lock comes free the writer must not put it in the file
// after all, or the teacher would add it by hand a second time.
TEST(RecordFile, ARecordGivenUpIsNeverWrittenWhenTheLockComesFreeLater) {
    TempDir dir("szamolas_record");
    const fs::path file = dir.path() / "osztaly.csv";
    std::ofstream(file, std::ios::binary) << kHeaderLine;
    testing::LockHolder holder(file);
    CsvRunLog log(file.string(), "Kiss Anna");
    ExerciseSettings settings;
    settings.levelLabel = "3";
    settings.taskCount = 5;
    DrillCounters counters;
    counters.elapsedText = "000107";
    counters.lastTaskNumber = 5;
    log.addRun(settings, counters, evaluationFigures(settings, counters));
    log.finish(std::chrono::milliseconds(100));
    ASSERT_EQ(log.unwritten().size(), 1u);
    EXPECT_TRUE(log.unconfirmed().empty());

    holder.release();
    // The writer wakes within microseconds of the lock coming free; a
    // second is ample. Then the test takes the lock itself, after the
    // writer has let it go.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(fileText(file), kHeaderLine) << "a record reported as missing was written later";
    ::close(fd);
}

// What a write to a FIFO would do: block in the open while it has no
// reader, or in the write while its reader takes nothing. Neither happens:
// the FIFO is refused at once, before any run, in one line.
TEST(RecordFile, AFifoAtTheLogsPathIsRefusedAtOnceWithoutBlocking) {
    TempDir dir("szamolas_record");
    const fs::path fifo = dir.path() / "osztaly.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto refusedWithin = [&](const char* what) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t writer =
            testing::spawnChild({kWriter, fifo.string(), "Kiss Anna", "1"}, {"LANG=C.UTF-8"},
                                testing::intoFiles(dir.path() / "out", dir.path() / "err"));
        const auto status = testing::waitForChildWithin(writer, std::chrono::seconds(10));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(status) << what << ": the program blocked on the FIFO";
        EXPECT_EQ(*status, 1) << what;
        EXPECT_EQ(fileText(dir.path() / "err"),
                  "szamolas: a napló nem nyitható meg hozzáírásra: " + fifo.string() +
                      ": csővezeték (FIFO), nem közönséges fájl\n")
            << what;
        EXPECT_EQ(fileText(dir.path() / "out"), "") << what << ": no run began";
        std::cout << "[ figure ] a FIFO " << what << ": refused after " << seconds << " s\n";
    };
    refusedWithin("without a reader");
    // A reader that takes nothing, its buffer full.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "x", 1) == 1) {
    }
    refusedWithin("whose reader takes nothing");
    ::close(filler);
    ::close(reader);
}

// A write that never returns: the log is on a filesystem that stops
// answering once the write is under way, like a network share gone silent.
// The program still ends; its writer, caught in the write, is left to end
// with it, and the record is reported as one that may or may not have
// reached the file.
TEST(RecordFile, AWriteThatNeverReturnsDoesNotKeepTheProgramFromEndingAndIsReportedUnsure) {
    ASSERT_EQ(::geteuid(), 0) << "mounting a FUSE filesystem needs root (CI runs as root)";
    TempDir dir("szamolas_record");
    const fs::path mountPoint = dir.path() / "share";
    fs::create_directory(mountPoint);
    const testing::SilentFilesystem share(mountPoint, kHeaderLine);
    const auto start = std::chrono::steady_clock::now();
    const pid_t writer =
        testing::spawnChild({kWriter, share.file().string(), "Kiss Anna", "1"}, {"LANG=C.UTF-8"},
                            testing::intoFiles(dir.path() / "out", dir.path() / "err"));
    const auto status = testing::waitForChildWithin(writer, std::chrono::seconds(60));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(status) << "the program waited for a writer caught in the kernel";
    EXPECT_EQ(*status, 1);
    // A write that a signal interrupts (LeakSanitizer stops every thread at the
    // end) is begun again.
    EXPECT_GE(share.writesSeen(), 1) << "the write reached the filesystem";
    EXPECT_EQ(fileText(dir.path() / "out"), "went on 1\n");
    const Report report = reportOf(fileText(dir.path() / "err"));
    EXPECT_EQ(report.heading,
              "szamolas: 1 menetről nem biztos, hogy a naplóba került (" + share.file().string() +
                  ": az írás vagy a lemezre mentés nem fejeződött be, amíg a program futott); a "
                  "sorok:");
    ASSERT_EQ(report.records.size(), 1u);
    ASSERT_EQ(report.records[0].size(), 10u) << report.records[0][0];
    EXPECT_EQ(report.records[0][1], "Kiss Anna");
    std::cout << "[ figure ] a write that never returns: the writer ended after " << seconds
              << " s\n";
}

// A small tmpfs, almost full: the kernel takes the first bytes of the line
// and refuses the rest. The torn piece is taken back, the file keeps only
// whole lines, and the record is printed whole as not written.
TEST(RecordFile, AWriteCutShortByAFullFilesystemIsTakenBackAndReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root (CI runs this test as root)";
    TempDir dir("szamolas_full");
    const fs::path mountPoint = dir.path() / "tmpfs";
    fs::create_directory(mountPoint);
    ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k"), 0)
        << "mounting a 4 KiB tmpfs needs root: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    // One page: the header and padding lines up to 40 bytes before its end.
    const fs::path file = mountPoint / "osztaly.csv";
    std::string before = std::string(kRecordHeader) + "\r\n";
    const std::string pad = "2026-12-01T08:00:00+01:00,x,1,4,,00:00:10,4,4,100,5\r\n";
    while (before.size() + pad.size() <= 4096 - 40) before += pad;
    { std::ofstream(file, std::ios::binary) << before; }
    const auto done = testing::runChild({kWriter, file.string(), "Nagy, \"Kis\" Péter", "1"},
                                        {"LANG=C.UTF-8"}, dir.path());
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(fileText(file), before) << "the torn line must be taken back";
    // The report: one line saying what failed, then the record whole.
    const Lines report = splitLines(std::regex_replace(done.err, std::regex("\n"), "\r\n"));
    ASSERT_EQ(report.lines.size(), 2u) << done.err;
    EXPECT_NE(report.lines[0].find("1 menet nem került a naplóba (" + file.string()),
              std::string::npos)
        << done.err;
    EXPECT_NE(report.lines[0].find("csak részben íródott ki"), std::string::npos) << done.err;
    const auto fields = parseCsvLine(report.lines[1]);
    ASSERT_TRUE(fields) << done.err;
    EXPECT_EQ(fields->size(), 10u);
    EXPECT_EQ((*fields)[1], "Nagy, \"Kis\" Péter");
    EXPECT_EQ((*fields)[8], "25") << "1 of the 4 tasks";
}

// Whatever a spreadsheet or an editor left at the end of the file, the new
// record starts a line of its own, and the header stands first in a file
// that held nothing or only a byte-order mark: every line stays whole.
TEST(RecordFile, EveryLineStaysWholeWhateverTheFileEndsWith) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = std::string(kRecordHeader);
    const std::string old = "2026-12-01T08:05:09+01:00,Csonka Zsófi,1,20,,00:04:10,20,10,50,2";
    const std::string line = "2026-12-01T09:00:00+01:00,Kiss Anna,1,4,,00:01:00,4,4,100,5\r\n";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"Empty", "", header + "\r\n" + line},
        {"OnlyAByteOrderMark", bom, bom + header + "\r\n" + line},
        {"HeaderWithoutLineEnd", header, header + "\r\n" + line},
        {"MarkAndHeaderWithoutLineEnd", bom + header, bom + header + "\r\n" + line},
        {"LastLineWithoutLineEnd", header + "\r\n" + old, header + "\r\n" + old + "\r\n" + line},
        {"LastLineEndsInACarriageReturn", header + "\r\n" + old + "\r",
         header + "\r\n" + old + "\r\n" + line},
        {"LineFeedsOnly", header + "\n" + old + "\n", header + "\n" + old + "\n" + line},
        {"Whole", header + "\r\n" + old + "\r\n", header + "\r\n" + old + "\r\n" + line},
        {"OneByte", "x", "x\r\n" + line},
    };
    for (const Case& c : cases) {
        TempDir dir("szamolas_record");
        const fs::path file = dir.path() / "osztaly.csv";
        std::ofstream(file, std::ios::binary) << c.before;
        EXPECT_EQ(appendRecordLine(file.string(), line), std::nullopt) << c.name;
        EXPECT_EQ(fileText(file), c.after) << c.name;
    }
}

}  // namespace
}  // namespace szamolas
