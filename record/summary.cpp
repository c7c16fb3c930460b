#include "record/summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "record/csv_reader.h"
#include "record/run_record.h"

namespace szamolas {

namespace {

constexpr size_t kFieldCount = 10;
constexpr size_t kBarLength = 10;
enum Field { kEndedAt = 0, kName = 1, kPercent = 8, kGrade = 9 };

struct Run {
    std::string endedAt;
    double percent = 0;
    std::string grade;
};

std::optional<double> percentOf(const std::string& text) {
    static const std::regex number(R"(\d{1,3}(\.\d)?)");
    if (!std::regex_match(text, number)) return std::nullopt;
    const double value = std::stod(text);
    if (value > 100) return std::nullopt;
    return value;
}

// The fields the summary uses, checked; empty for a malformed line.
std::optional<std::pair<std::string, Run>> runOf(const std::string& line) {
    static const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    const auto fields = parseCsvLine(line);
    if (!fields || fields->size() != kFieldCount) return std::nullopt;
    const auto& f = *fields;
    const auto percent = percentOf(f[kPercent]);
    const bool gradeOk = f[kGrade].size() == 1 && f[kGrade][0] >= '1' && f[kGrade][0] <= '5';
    if (!std::regex_match(f[kEndedAt], isoTime) || f[kName].empty() || !percent || !gradeOk) {
        return std::nullopt;
    }
    return std::pair{f[kName], Run{f[kEndedAt], *percent, f[kGrade]}};
}

std::optional<std::locale> namedLocale(const char* name) {
    try {
        return std::locale(name);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Characters, not bytes, for lining up columns of UTF-8 text.
size_t displayWidth(const std::string& text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, size_t width) {
    const size_t shown = displayWidth(text);
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

std::string oneDecimal(double value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%.1f", value);
    return text.data();
}

}  // namespace

Summary summarize(std::istream& records, const std::locale& collation) {
    std::map<std::string, std::vector<Run>> byName;
    Summary summary;
    std::string line;
    for (int number = 1; std::getline(records, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == kRecordHeader) continue;
        if (auto run = runOf(line)) {
            byName[run->first].push_back(std::move(run->second));
        } else {
            summary.malformedLines.push_back(number);
        }
    }
    for (const auto& [name, runs] : byName) {
        PupilSummary pupil;
        pupil.name = name;
        pupil.runs = static_cast<int>(runs.size());
        // The file grows in the order the runs ended.
        const Run& last = runs.back();
        pupil.lastRun = last.endedAt.substr(0, 10) + " " + last.endedAt.substr(11, 5);
        pupil.lastGrade = last.grade;
        double total = 0;
        for (const Run& run : runs) total += run.percent;
        pupil.meanPercent = total / static_cast<double>(runs.size());
        const size_t from = runs.size() > kBarLength ? runs.size() - kBarLength : 0;
        for (size_t i = from; i < runs.size(); ++i) pupil.lastPercents.push_back(runs[i].percent);
        summary.pupils.push_back(std::move(pupil));
    }
    const auto& collate = std::use_facet<std::collate<char>>(collation);
    std::stable_sort(summary.pupils.begin(), summary.pupils.end(),
                     [&](const PupilSummary& a, const PupilSummary& b) {
                         return collate.compare(a.name.data(), a.name.data() + a.name.size(),
                                                b.name.data(), b.name.data() + b.name.size()) < 0;
                     });
    return summary;
}

std::locale namesCollation() {
    for (const char* name : {"hu_HU.UTF-8", "hu_HU.utf8", ""}) {
        if (auto found = namedLocale(name)) return *found;
    }
    return std::locale::classic();
}

std::string percentBar(const std::vector<double>& percents) {
    static const std::array<const char*, 8> kBlocks = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    std::string bar;
    for (const double percent : percents) {
        const int level = std::clamp(static_cast<int>(percent * 8 / 100), 0, 7);
        bar += kBlocks[level];
    }
    return bar;
}

std::string formatSummary(const Summary& summary, const std::string& bold,
                          const std::string& normal) {
    size_t nameWidth = displayWidth("név");
    for (const PupilSummary& pupil : summary.pupils) {
        nameWidth = std::max(nameWidth, displayWidth(pupil.name));
    }
    std::ostringstream out;
    out << bold << padded("név", nameWidth)
        << "  menet  utolsó menet      átlag %  jegy  utolsó tíz %" << normal << '\n';
    for (const PupilSummary& pupil : summary.pupils) {
        out << padded(pupil.name, nameWidth) << "  " << std::setw(5) << pupil.runs << "  "
            << pupil.lastRun << "  " << std::setw(7) << oneDecimal(pupil.meanPercent) << "  "
            << std::setw(4) << pupil.lastGrade << "  " << percentBar(pupil.lastPercents) << '\n';
    }
    return out.str();
}

}  // namespace szamolas
