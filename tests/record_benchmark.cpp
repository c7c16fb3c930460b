// How long one record takes: opening the file, the lock, the one write and
// the flush to disk; then the same handed to the writer thread and waited
// for, as the program does it when an evaluation is shown.
// Usage: record_benchmark [FOLDER [COUNT]]; prints the figures.
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "record/csv_run_log.h"
#include "record/record_appender.h"
#include "record/run_record.h"

int main(int argc, char* argv[]) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int count = argc > 2 ? std::stoi(argv[2]) : 200;
    const fs::path file = folder / ("szamolas-benchmark-" + std::to_string(::getpid()) + ".csv");

    szamolas::RunRecord record{"2026-12-22T14:05:09+01:00",
                               "Kovács \"Kis\" Anna, 3.b",
                               "4",
                               "20",
                               "00:15:00",
                               "00:06:30",
                               "20",
                               "17",
                               "85",
                               "4"};
    const std::string line = szamolas::csvLine(record);
    struct statfs fsInfo {};
    ::statfs(folder.c_str(), &fsInfo);
    // Times `count` records, each by `one`; false when one fails.
    const auto measure = [&](const char* what, const std::function<bool()>& one) {
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!one()) return false;
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(ms.begin(), ms.end());
        double total = 0;
        for (const double m : ms) total += m;
        std::printf(
            "one record (%s), %d records in %s (fs type 0x%lx): median %.3f ms, mean "
            "%.3f ms, 95th %.3f ms, max %.3f ms\n",
            what, count, folder.c_str(), static_cast<unsigned long>(fsInfo.f_type),
            ms[ms.size() / 2], total / count, ms[ms.size() * 95 / 100], ms.back());
        return true;
    };
    const bool direct = measure("open, lock, write, fsync, close", [&] {
        const auto failure = szamolas::appendRecordLine(file.string(), line);
        if (failure) std::fprintf(stderr, "record_benchmark: %s\n", failure->c_str());
        return !failure;
    });
    bool threaded = direct;
    if (direct) {
        szamolas::RecordAppender appender(file.string());
        sigset_t nothing;
        sigfillset(&nothing);
        threaded = measure("the same on the writer thread, waited for", [&] {
            appender.append(line);
            return appender.waitSettled(std::chrono::seconds(10), nothing);
        });
        if (!appender.giveUp().unwritten.empty()) threaded = false;
    }
    fs::remove(file);
    if (!threaded) return 1;
    return 0;
}
