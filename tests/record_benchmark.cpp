// How long one record takes: opening the file, the lock, the one write and
// the flush to disk, as the program does it when an evaluation is shown.
// Usage: record_benchmark [FOLDER [COUNT]]; prints the figures.
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "record/csv_run_log.h"
#include "record/run_record.h"

int main(int argc, char* argv[]) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    const int count = argc > 2 ? std::stoi(argv[2]) : 200;
    const fs::path file = folder / ("szamolas-benchmark-" + std::to_string(::getpid()) + ".csv");

    szamolas::RunRecord record{"2026-12-22T14:05:09+01:00", "Kovács \"Kis\" Anna, 3.b", "4",
                               "20", "00:15:00", "00:06:30", "20", "17", "85", "4"};
    const std::string line = szamolas::csvLine(record);
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (const auto failure = szamolas::appendRecordLine(file.string(), line)) {
            std::fprintf(stderr, "record_benchmark: %s\n", failure->c_str());
            fs::remove(file);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
    }
    fs::remove(file);
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (const double m : ms) total += m;
    struct statfs fsInfo {};
    ::statfs(folder.c_str(), &fsInfo);
    std::printf("one record (open, lock, write, fsync, close), %d records in %s (fs type 0x%lx): "
                "median %.3f ms, mean %.3f ms, 95th %.3f ms, max %.3f ms\n",
                count, folder.c_str(), static_cast<unsigned long>(fsInfo.f_type),
                ms[ms.size() / 2], total / count, ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
