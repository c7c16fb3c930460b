// The record file as many real processes share it: whole lines under a lock,
// each in one write and on the disk before the writer goes on, and a write
// that a full filesystem cuts short taken back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "record/csv_reader.h"
#include "record/run_record.h"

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
        writers.push_back(testing::spawnChild(
            {kWriter, file.string(), writerName(w), std::to_string(kRunsEach)}, {"LANG=C.UTF-8"},
            "", out, dir.path() / ("err" + std::to_string(w)), release[0]));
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

// What the writer asks of the kernel, as strace saw it: for every record the
// lock, one write of the whole line, the flush to disk, and only then the next.
TEST(RecordFile, EachRecordIsLockedWrittenOnceAndFlushedBeforeTheNext) {
    TempDir dir("szamolas_record");
    const fs::path file = dir.path() / "osztaly.csv";
    const fs::path trace = dir.path() / "trace";
    const auto done = testing::runChild({"strace", "-o", trace.string(), "-e",
                                         "trace=openat,flock,write,fsync,close", kWriter,
                                         file.string(), "Kiss Anna", "3"},
                                        // LeakSanitizer cannot work under ptrace.
                                        {"LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"},
                                        dir.path());
    ASSERT_EQ(done.status, 0) << done.err;
    // The calls on the record file's descriptor, in order.
    std::vector<std::string> calls;
    std::string fd;
    std::istringstream lines(fileText(trace));
    const std::regex opened("openat\\(.*\"" + file.string() + "\".*= (\\d+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, opened)) {
            fd = match[1];
            calls.push_back("open");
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
    // The first open checks that the file can be appended to, before any run.
    std::vector<std::string> expected = {"open", "close"};
    for (int run = 0; run < 3; ++run) {
        expected.insert(expected.end(), {"open", "lock", "write", "fsync", "close"});
    }
    EXPECT_EQ(calls, expected) << fileText(trace);
    const Lines split = splitLines(fileText(file));
    EXPECT_TRUE(split.whole);
    EXPECT_EQ(split.lines.size(), 4u);
}

// A small tmpfs, almost full: the kernel takes the first bytes of the line
// and refuses the rest. The torn piece is taken back, the file keeps only
// whole lines, and the record is printed whole as not written.
TEST(RecordFile, AWriteCutShortByAFullFilesystemIsTakenBackAndReported) {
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
    {
        std::ofstream(file, std::ios::binary) << before;
    }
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
    EXPECT_EQ((*fields)[8], "100");
}

}  // namespace
}  // namespace szamolas
