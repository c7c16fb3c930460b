/*
 * Turns a record file into a table with a row per pupil. The lines become checked runs or the
 * numbers of rejected lines; the runs are grouped by name, reduced to figures, sorted by the
 * caller's collation and laid out as text. Runs keep the file's order throughout, since the last
 * run and the bar depend on it. Name widths are measured in terminal columns, not bytes.
 */
#include "record/summary.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "record/run_record.h"
#include "screen/text.h"

namespace szamolas {

namespace {

// The heading in formatSummary says this number in words, so the two change together.
constexpr size_t kBarLength = 10;
// A byte-order mark, which some editors put before the first line: read as nothing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Run {
    std::string endedAt;
    double percent = 0;
    std::string grade;
};

// A checked record's percentage, which is digits with at most one decimal.
double percentOf(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::locale> namedLocale(const char* name) {
    // The constructor throws for a locale that the machine lacks; the empty result lets the caller
    // try its next name.
    try {
        return std::locale(name);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// UTF-8's character classes for this thread while it lives, whatever the
// process's locale: wcwidth reads them.
class Utf8Characters {
public:
    Utf8Characters() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        // uselocale affects the calling thread only and returns the locale it replaces, which the
        // destructor puts back. Without C.UTF-8 the thread's locale stays as it was.
        if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
    }
    ~Utf8Characters() {
        if (utf8_ == static_cast<locale_t>(nullptr)) return;
        // The thread has to leave the locale before it is freed.
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Terminal columns: a wide (CJK) character takes two, a combining mark none.
size_t displayWidth(std::string_view text) {
    const Utf8Characters utf8;
    size_t width = 0;
    for (const char32_t ch : decodeUtf8(text)) {
        const int columns = wcwidth(static_cast<wchar_t>(ch));
        // wcwidth gives -1 for a character it holds unprintable. That counts as one column, for a
        // negative number would become a huge size_t.
        width += static_cast<size_t>(columns < 0 ? 1 : columns);
    }
    return width;
}

std::string padded(const std::string& text, size_t width) {
    const size_t shown = displayWidth(text);
    // The test keeps the unsigned subtraction from wrapping round when the text is already wider.
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

// One decimal, always with a point, whatever the locale.
std::string oneDecimal(double value) {
    std::array<char, 32> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 1);
    return std::string(text.data(), result.ptr);
}

}  // namespace

RecordRuns readRecordRuns(std::istream& records) {
    RecordRuns read;
    std::string line;
    // Blank lines and headers advance the number too, so that it matches the line as an editor
    // counts it.
    for (int number = 1; std::getline(records, line); ++number) {
        // Taken off before the comparison with the header, which would otherwise fail and count
        // the first line as malformed.
        if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == kRecordHeader) continue;
        if (auto record = readRunRecord(line)) {
            read.runs.push_back(std::move(*record));
        } else {
            read.malformedLines.push_back(number);
        }
    }
    return read;
}

std::string recordFileOf(const std::vector<RunRecord>& runs) {
    std::string file(kRecordHeader);
    file += kRecordLineEnd;
    for (const RunRecord& run : runs) file += csvLine(run);
    return file;
}

Summary summarize(std::istream& records, const std::locale& collation) {
    RecordRuns read = readRecordRuns(records);
    // A name enters the map only together with a run, so no list is empty below: back() and the
    // division by the size rely on it.
    std::map<std::string, std::vector<Run>> byName;
    Summary summary;
    summary.malformedLines = std::move(read.malformedLines);
    for (const RunRecord& record : read.runs) {
        byName[record.name].push_back(Run{record.endedAt, percentOf(record.percent), record.grade});
    }
    for (const auto& [name, runs] : byName) {
        PupilSummary pupil;
        pupil.name = name;
        pupil.runs = static_cast<int>(runs.size());
        // The file grows in the order the runs ended.
        const Run& last = runs.back();
        // Cut by position: "2026-12-22T14:05:09+01:00" gives "2026-12-22" and "14:05".
        pupil.lastRun = last.endedAt.substr(0, 10) + " " + last.endedAt.substr(11, 5);
        pupil.lastGrade = last.grade;
        double total = 0;
        for (const Run& run : runs) total += run.percent;
        pupil.meanPercent = total / static_cast<double>(runs.size());
        // With 13 runs this is 3, so runs 3 to 12 go into the bar; with 10 or fewer it is 0.
        const size_t from = runs.size() > kBarLength ? runs.size() - kBarLength : 0;
        for (size_t i = from; i < runs.size(); ++i) pupil.lastPercents.push_back(runs[i].percent);
        summary.pupils.push_back(std::move(pupil));
    }
    const auto& collate = std::use_facet<std::collate<char>>(collation);
    // Names that collate as equal keep the map's byte order.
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
        // 50 gives 4, the fifth block; 100 gives 8, which the clamp brings down to 7, the full
        // block.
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
        // setw counts bytes, so the name goes through padded instead. The widths 5 and 7 are those
        // of the heading's "menet" and "átlag %".
        out << padded(pupil.name, nameWidth) << "  " << std::setw(5) << pupil.runs << "  "
            << pupil.lastRun << "  " << std::setw(7) << oneDecimal(pupil.meanPercent) << "  "
            << std::setw(4) << pupil.lastGrade << "  " << percentBar(pupil.lastPercents) << '\n';
    }
    return out.str();
}

}  // namespace szamolas
