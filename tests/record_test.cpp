// The run record's fields and CSV form, the local time stamp, and the
// teacher's summary read from a class's record file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <locale>
#include <string>
#include <variant>
#include <vector>

#include "flow/program_flow.h"
#include "pupil.h"
#include "record/csv_reader.h"
#include "record/pupil_name.h"
#include "record/run_record.h"
#include "record/summary.h"
#include "screen_expect.h"
#include "test_backend.h"

namespace szamolas {
namespace {

using testing::Pupil;
using testing::trimmedRow;

TEST(CsvField, QuotedOnlyWhenAskedForAndQuotesDoubled) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Kiss Anna", "Kiss Anna"},
        {"", ""},
        {" Anna ", " Anna "},
        {"Kiss, Anna", "\"Kiss, Anna\""},
        {"Kis \"Nyuszi\" Anna", "\"Kis \"\"Nyuszi\"\" Anna\""},
        {"\"", "\"\"\"\""},
        {"a\nb", "\"a\nb\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csvField(text), field) << text;
        // Read back by libcsv, the field is the text again.
        const auto parsed = parseCsvLine(field);
        // (An empty line holds no field at all; a line break is never in a record.)
        if (!text.empty() && text.find('\n') == std::string::npos) {
            ASSERT_TRUE(parsed) << field;
            EXPECT_EQ(*parsed, std::vector{text});
        }
    }
    EXPECT_FALSE(parseCsvLine("\"unclosed,1"));
    EXPECT_FALSE(parseCsvLine("a\"b,1"));
}

// The clock of the machine's time zone, winter and summer, and west of Greenwich.
TEST(IsoLocalTime, SecondsAndTheUtcOffsetWithAColon) {
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    struct Case {
        const char* tz;
        std::time_t utc;
        const char* local;
    };
    // 2026-12-22T13:05:09Z and 2026-07-01T12:00:00Z.
    const std::vector<Case> cases = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1797944709, "2026-12-22T14:05:09+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1782907200, "2026-07-01T14:00:00+02:00"},
        {"EST5", 1797944709, "2026-12-22T08:05:09-05:00"},
        {"UTC0", 1797944709, "2026-12-22T13:05:09+00:00"},
        {"IST-5:30", 1797944709, "2026-12-22T18:35:09+05:30"},
    };
    for (const Case& c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        EXPECT_EQ(isoLocalTime(c.utc), c.local) << c.tz;
    }
    if (saved) {
        ::setenv("TZ", savedTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

ExerciseSettings settingsOf(std::string level, float taskCount, std::string timeLimit) {
    ExerciseSettings settings;
    settings.levelLabel = std::move(level);
    settings.taskCount = taskCount;
    settings.timeLimit = std::move(timeLimit);
    return settings;
}

DrillCounters countersOf(std::string elapsed, float lastTask, float wrong) {
    DrillCounters counters;
    counters.elapsedText = std::move(elapsed);
    counters.lastTaskNumber = lastTask;
    counters.wrongCount = wrong;
    return counters;
}

TEST(RunRecord, FieldsAsTheEvaluationShowsThem) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    struct Case {
        ExerciseSettings settings;
        DrillCounters counters;
        std::string line;
    };
    const std::vector<Case> cases = {
        // 4 of 6: the percentage cut, not rounded; hours kept in the time worked.
        {settingsOf("Saját", 6, "000230"), countersOf("010530", 6, 2),
         "2026-12-22T13:05:09+00:00,\"Kis, "
         "\"\"Nyuszi\"\"\",Saját,6,00:02:30,01:05:30,6,4,66.6,3\r\n"},
        // A time-out after task 5 of 20, one wrong: unposed tasks count as not correct.
        {settingsOf("3", 20, "000100"), countersOf("000101", 5, 1),
         "2026-12-22T13:05:09+00:00,\"Kis, \"\"Nyuszi\"\"\",3,20,00:01:00,00:01:01,5,4,20,1\r\n"},
        // No limit: the field stays empty.
        {settingsOf("2", 50, kNoTimeLimit), countersOf("000630", 50, 0),
         "2026-12-22T13:05:09+00:00,\"Kis, \"\"Nyuszi\"\"\",2,50,,00:06:30,50,50,100,5\r\n"},
        {settingsOf("8", 300, kNoTimeLimit), countersOf("123456", 300, 151),
         "2026-12-22T13:05:09+00:00,\"Kis, \"\"Nyuszi\"\"\",8,300,,12:34:56,300,149,49.6,1\r\n"},
    };
    for (const Case& c : cases) {
        const RunRecord record =
            makeRunRecord(1797944709, "Kis, \"Nyuszi\"", c.settings, c.counters,
                          evaluationFigures(c.settings, c.counters));
        EXPECT_EQ(csvLine(record), c.line);
    }
    ::unsetenv("TZ");
    ::tzset();
}

// Hands on what it is given, with the screen as it stood at that moment.
class ScreenNotingLog final : public RunLog {
public:
    explicit ScreenNotingLog(const Console& console) : console_(console) {}
    void addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                const EvaluationFigures& figures) override {
        records.push_back(makeRunRecord(0, "Anna", settings, counters, figures));
        screens.push_back(console_.screen());
    }
    std::vector<RunRecord> records;
    std::vector<Screen> screens;

private:
    const Console& console_;
};

TEST(ProgramFlow, EveryRunIsRecordedOnceWithTheEvaluationOnTheScreen) {
    TestConsole t;
    Pupil pupil(t.backend);
    pupil.wrongAt({1, 2, 3}).thenKeys({"i", "3", "12.7\r", "630\r", "x",  // 12 tasks, 6:30
                                       "i", "i", "x",                     // same settings
                                       "n"});
    ProgramRecords records;
    ScreenNotingLog log(t.console);
    runProgram(t.console, records, log);

    ASSERT_EQ(log.records.size(), 2u);
    const std::vector<std::vector<std::string>> expected = {
        {"3", "12", "00:06:30", "12", "9", "75", "4"},
        {"3", "12", "00:06:30", "12", "12", "100", "5"},
    };
    for (size_t run = 0; run < expected.size(); ++run) {
        const RunRecord& r = log.records[run];
        EXPECT_EQ((std::vector{r.level, r.taskCount, r.timeLimit, r.lastTask, r.correct, r.percent,
                               r.grade}),
                  expected[run]);
        const Screen& screen = log.screens[run];
        EXPECT_EQ(trimmedRow(screen, 2), "               Értékelés");
        EXPECT_EQ(trimmedRow(screen, 14), "      Teljesített %:    " + r.percent);
        EXPECT_EQ(trimmedRow(screen, 18), "            Érdemjegy:  " + r.grade);
        const std::string worked = trimmedRow(screen, 6);
        EXPECT_EQ(worked.substr(worked.size() - 5), r.workTime.substr(3));
        EXPECT_EQ(r.workTime.substr(0, 3), "00:");
    }
}

TEST(PercentBar, EighthsOfAHundred) {
    EXPECT_EQ(percentBar({0, 12.4, 12.5, 25, 50, 66.6, 87.4, 87.5, 100}), "▁▁▂▃▅▆▇██");
    EXPECT_EQ(percentBar({}), "");
}

Summary classSummary(const std::locale& collation) {
    std::ifstream file(SZAMOLAS_FIXTURES "/class_record.csv");
    EXPECT_TRUE(file.is_open());
    return summarize(file, collation);
}

// A class's record with faults in it: a missing field, an unclosed quote, a
// grade of 6, a word for a percentage, a date without its offset; a second
// header where files were joined, a blank line, a CRLF line end.
TEST(Summary, OneRowPerPupilInHungarianOrderWithFaultyLinesCounted) {
    // scripts/deps generates this locale; without it the order cannot be checked.
    const std::locale hungarian("hu_HU.UTF-8");
    const Summary summary = classSummary(hungarian);
    EXPECT_EQ(summary.malformedLines, (std::vector{9, 10, 11, 12, 13}));
    struct Row {
        std::string name;
        int runs;
        std::string lastRun;
        double mean;
        std::string grade;
        std::string bar;
    };
    // Á with A, Cs after C, Ö after O, as a Hungarian dictionary has them.
    const std::vector<Row> expected = {
        {"Ábel Ádám", 1, "2026-12-01 08:08", 100, "5", "█"},
        {"Bajor Bence", 1, "2026-12-01 08:11", 70, "3", "▆"},
        {"Cukor Béla", 2, "2026-12-02 09:02", 65, "4", "▅▇"},
        {"Csonka Zsófi", 2, "2026-12-02 09:00", 70, "5", "▅█"},
        {"Oláh Ottó", 2, "2026-12-02 09:01", 25, "2", "▁▅"},
        {"Ördög \"Öcsi\" Ödön, 3.b", 1, "2026-12-01 08:07", 66.6, "3", "▆"},
        {"Pál Péter", 12, "2026-12-03 10:11", 57, "5", "▂▃▃▄▅▆▆▇██"},
    };
    ASSERT_EQ(summary.pupils.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PupilSummary& p = summary.pupils[i];
        const Row& e = expected[i];
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.runs, e.runs) << e.name;
        EXPECT_EQ(p.lastRun, e.lastRun) << e.name;
        EXPECT_NEAR(p.meanPercent, e.mean, 1e-9) << e.name;
        EXPECT_EQ(p.lastGrade, e.grade) << e.name;
        EXPECT_EQ(percentBar(p.lastPercents), e.bar) << e.name;
    }
    const std::string text = formatSummary(summary);
    const std::string heading =
        "név                     menet  utolsó menet      átlag %  jegy  utolsó tíz %\n";
    EXPECT_EQ(text.substr(0, heading.size()), heading);
    EXPECT_NE(text.find("\nÁbel Ádám                   1  2026-12-01 08:08    100.0     5  █\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nÖrdög \"Öcsi\" Ödön, 3.b      1  2026-12-01 08:07     66.6     3  ▆\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(formatSummary(summary, "<b>", "</b>").substr(0, 3), "<b>");
}

// Without a Hungarian locale the names still come in a fixed order: by code point.
TEST(Summary, CodePointOrderWithoutALocale) {
    const Summary summary = classSummary(std::locale::classic());
    std::vector<std::string> names;
    for (const PupilSummary& p : summary.pupils) names.push_back(p.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Bajor Bence", "Csonka Zsófi", "Cukor Béla", "Oláh Ottó",
                                        "Pál Péter", "Ábel Ádám", "Ördög \"Öcsi\" Ödön, 3.b"}));
}

// A spreadsheet takes a cell that begins with =, +, -, @, a tab or a
// carriage return for a formula; written with a ' in front, it is text, and
// reading takes the ' away again. One that already begins with ' before such
// a character gets one more, so that reading gives back exactly what was meant.
TEST(CsvField, FormulaLeadsAreNeutralisedAndReadBackAsMeant) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+36 1 234", "'+36 1 234"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tAnna", "'\tAnna"},
        {"\rAnna", "\"'\rAnna\""},
        {"'=x", "''=x"},
        {"''-x", "'''-x"},
        {"'Anna", "'Anna"},
        {"Anna-Mária", "Anna-Mária"},
        {"=", "'="},
        {"'", "'"},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csvField(text), field) << text;
        const auto parsed = parseCsvLine(field);
        ASSERT_TRUE(parsed) << field;
        ASSERT_EQ(parsed->size(), 1u) << field;
        EXPECT_EQ(fieldOfCsv(parsed->front()), text) << field;
    }
}

std::string times(int count, const std::string& text) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

TEST(PupilName, ComposedAtMost64CharactersAndNothingThatActs) {
    const std::string unfit =
        "a név nem tartalmazhat vezérlőkaraktert vagy sortörést, és UTF-8 szöveg legyen";
    struct Case {
        std::string name;
        std::string typed;
        std::string result;  // the NFC name, or the problem
    };
    const std::vector<Case> cases = {
        {"Plain", "Kiss Anna", "Kiss Anna"},
        {"DecomposedIsComposed", "Jo\xcc\x81zsef", "József"},
        {"Cjk", "王小明", "王小明"},
        // E and a combining acute, 128 code points: 64 characters once composed.
        {"Counted64AfterComposing", times(64, "E\xcc\x81"), times(64, "É")},
        {"SixtyFour", std::string(64, 'a'), std::string(64, 'a')},
        {"SixtyFive", std::string(65, 'a'), "a név legfeljebb 64 karakter lehet (ez 65)"},
        {"Empty", "", "a név nem lehet üres"},
        {"Escape", "Anna\x1b[2J", unfit},
        {"Tab", "Anna\tBéla", unfit},
        {"Nul", std::string("Anna\0Bela", 9), unfit},
        {"C1", "Anna\xc2\x9b", unfit},
        {"BidiOverride", "Anna\u202e", unfit},
        {"BidiIsolate", "Anna\u2066", unfit},
        {"ZeroWidthSpace", "An\u200bna", unfit},
        {"LineSeparator", "Anna\u2028Béla", unfit},
        {"PrivateUse", "Anna\ue000", unfit},
        {"Unassigned", "Anna\U000e0fff", unfit},
        {"NotUtf8", "Anna \xff", unfit},
        {"Surrogate", "Anna \xed\xa0\x80", unfit},
    };
    for (const Case& c : cases) {
        const auto result = pupilName(c.typed);
        const std::string got = std::holds_alternative<std::string>(result)
                                    ? std::get<std::string>(result)
                                    : std::get<NameProblem>(result).message;
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// Written and read back: every name that the command line lets through is
// the same name when the summary reads it.
TEST(RunRecord, ReadBackAsWritten) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    for (const std::string& name :
         std::vector<std::string>{"Kiss Anna", "=1+1", "'=x", "-5", "@a", "Kis, \"Nyuszi\"",
                                  "王小明", std::string(64, 'z')}) {
        const ExerciseSettings settings = settingsOf("Saját", 6, "000230");
        const DrillCounters counters = countersOf("010530", 6, 2);
        const RunRecord written = makeRunRecord(1797944709, name, settings, counters,
                                                evaluationFigures(settings, counters));
        std::string line = csvLine(written);
        line.resize(line.size() - kRecordLineEnd.size());
        const auto read = readRunRecord(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(csvLine(*read), csvLine(written)) << line;
        EXPECT_EQ(read->name, name);
    }
    ::unsetenv("TZ");
    ::tzset();
}

// Every kind of line that the program cannot have written is counted and
// left out (lines 7 to 28 of the fixture, one fault each); a name spelt
// composed and decomposed is one pupil; a byte-order mark before the header
// and a last line without its line end take nothing away.
TEST(Summary, HostileLinesAreCountedAndTheRestIsOnePupilPerNameInNfc) {
    std::ifstream file(SZAMOLAS_FIXTURES "/hostile_record.csv", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const Summary summary = summarize(file, std::locale("hu_HU.UTF-8"));
    std::vector<int> malformed;
    for (int line = 7; line <= 28; ++line) malformed.push_back(line);
    EXPECT_EQ(summary.malformedLines, malformed);
    std::vector<std::pair<std::string, int>> pupils;
    for (const PupilSummary& p : summary.pupils) pupils.emplace_back(p.name, p.runs);
    const std::vector<std::pair<std::string, int>> expected = {
        {times(64, "É"), 1}, {"=HYPERLINK(\"x\")", 1},
        {"József Kis", 2},   {"Zoé Ábel", 1},
        {"-Zoli", 1},        {"王小明", 1}};
    EXPECT_EQ(pupils, expected);
}

}  // namespace
}  // namespace szamolas
