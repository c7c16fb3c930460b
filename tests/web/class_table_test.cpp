// The teacher's table as the listener keeps it: Hungarian alphabetical
// order, the program's order of screens, what becomes of a session whose
// process ends, the rows that have ended kept within a bound, and the rows
// as the teacher's page gets them.
#include "classroom/class_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace szamolas {
namespace {

using nlohmann::json;

// Feeds a ClassTable whole PupilProgress rows through report() and reads them back with order(),
// row(), takeChanges() and, as JSON for the page, encodeRows(). The small builders make rows that
// differ in few fields, so that a case shows which field decides whether a report is taken. A row
// has to pass the title, the questions, the run and the evaluation in turn, so a test that needs a
// late state reports the earlier ones first. The caller hands in the time, and this fixed instant
// stands for it, which lets the clock on a row be checked exactly.
const MonotonicTime kStart{Seconds(100)};

// The other fields keep their defaults, and a fresh PupilProgress counts as being at the title, so
// such a row can open a session.
PupilProgress titleOf(const std::string& name) {
    PupilProgress row;
    row.name = name;
    return row;
}

// Works on a copy, so the shared constants below can be passed in unharmed. The figures stay as
// they were, which the step from the evaluation back to the questions depends on.
PupilProgress in(PupilProgress row, PupilState state) {
    row.state = state;
    return row;
}

// Task `task` of a run of `tasks` at `level`: on the screen, or answered.
PupilProgress atTask(const std::string& name, double task, double right, double wrong,
                     std::string level = "3", double tasks = 10) {
    PupilProgress row = in(titleOf(name), PupilState::Drilling);
    row.level = std::move(level);
    row.tasks = tasks;
    row.task = task;
    row.right = right;
    row.wrong = wrong;
    // The clock runs while the task on the screen has no answer yet. Task 3 with 1 right and 1
    // wrong gives 2 < 3, ticking; with 1 right and 2 wrong, 3 < 3 is false and the clock stands.
    row.ticking = right + wrong < task;
    return row;
}

// Starts from a finished run, 9 + 1 answers to 10 tasks, so ticking comes out false and 90 percent
// agrees with the figures. The state is a parameter because a row keeps these figures at its end
// too.
PupilProgress evaluated(const std::string& name, PupilState state = PupilState::Evaluation) {
    PupilProgress row = atTask(name, 10, 9, 1);
    row.state = state;
    row.percent = 90;
    row.grade = "5";
    return row;
}

// Dereferences row() without a check, so it relies on order() naming only ids that still have a
// row.
std::vector<std::string> namesInOrder(const ClassTable& table) {
    std::vector<std::string> names;
    for (const ChildId id : table.order()) names.push_back(table.row(id)->progress.name);
    return names;
}

TEST(ClassTable, RowsAreInHungarianAlphabeticalOrder) {
    // The constructor of std::locale throws if the system does not have a locale of this name, so
    // the test needs hu_HU.UTF-8 installed.
    ClassTable table{std::locale("hu_HU.UTF-8")};
    // Each rule of the alphabet decides some pair here: cica comes before Czakó only if case is
    // ignored, Czakó before Csilla only if Cs follows all of C, and Ádám comes first only if Á
    // counts as A.
    const std::vector<std::string> arrivals = {"Zoltán", "Csilla",      "Éva", "cica",
                                               "Ede",    "Czakó Péter", "Ádám"};
    ChildId id = 1;
    for (const std::string& name : arrivals) ASSERT_TRUE(table.report(id++, titleOf(name), kStart));
    // Á with A, É with E; Cs a letter of its own after C; small and capital together.
    EXPECT_EQ(namesInOrder(table), (std::vector<std::string>{"Ádám", "cica", "Czakó Péter",
                                                             "Csilla", "Ede", "Éva", "Zoltán"}));
    // The order of the bytes, or of the code points, would be another.
    std::vector<std::string> bytes = arrivals;
    // std::string compares bytes. Á and É begin with 0xC3 in UTF-8 and land after Zoltán, and the
    // small cica lands after the names with a plain capital.
    std::sort(bytes.begin(), bytes.end());
    EXPECT_NE(bytes, namesInOrder(table));
}

TEST(ClassTable, OneNameTwiceInTheOrderTheyCame) {
    ClassTable table{std::locale("hu_HU.UTF-8")};
    ASSERT_TRUE(table.report(9, titleOf("Béla"), kStart));
    ASSERT_TRUE(table.report(4, titleOf("Anna"), kStart));
    ASSERT_TRUE(table.report(12, titleOf("Béla"), kStart));
    // Anna leads by name though she was reported second, and the two rows named Béla follow as
    // they came, 9 before 12. Equal names neither merge nor replace each other, since the id tells
    // the sessions apart.
    EXPECT_EQ(table.order(), (std::vector<ChildId>{4, 9, 12}));
}

// Two reports of one session, the second taken or not.
struct TransitionCase {
    std::string name;
    // A refusal among these stops the case at once, so the list has to be a complete path from the
    // title to the state wanted.
    std::vector<PupilProgress> before;  // taken, in order
    PupilProgress next;
    bool taken;
};

class Transitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(Transitions, FollowTheProgramsOrderOfScreens) {
    const TransitionCase& c = GetParam();
    // One row has no order to check, so the classic locale will do, and it needs nothing
    // installed.
    ClassTable table{std::locale::classic()};
    for (const PupilProgress& row : c.before) ASSERT_TRUE(table.report(1, row, kStart));
    // Copied before the last report, because a reference into the table could change with it. With
    // nothing reported there is no row, and row(1) must not be dereferenced.
    const PupilProgress last = c.before.empty() ? PupilProgress{} : table.row(1)->progress;
    EXPECT_EQ(table.report(1, c.next, kStart), c.taken);
    if (!c.taken && !c.before.empty()) {
        EXPECT_EQ(table.row(1)->progress, last) << "left as it was";
    }
}

// Constants like these are initialised in the order they stand in the file, so kTitle has to stay
// above kQuestions, which is built from it.
const PupilProgress kTitle = titleOf("Anna");
const PupilProgress kQuestions = in(kTitle, PupilState::Questions);
const PupilProgress kTask3 = atTask("Anna", 3, 1, 1);
const PupilProgress kEvaluation = evaluated("Anna");

// The cases use this to show that the count may rise from the evaluation's default to 1, but not
// fall back.
PupilProgress recordedOnce(PupilProgress row) {
    row.recorded = 1;
    return row;
}

// Figures of a run may only grow. From kTask3, task 3 with 1 right and 1 wrong, a report of task 4
// with 2 and 1 is taken; task 2 is refused for going back, and task 4 with 3 and 0 because a wrong
// answer has vanished. The level and the number of tasks are fixed within a run, but another run
// may bring others once the questions have been shown again.
INSTANTIATE_TEST_SUITE_P(
    Reports, Transitions,
    ::testing::Values(
        TransitionCase{"firstTheTitle", {}, kTitle, true},
        TransitionCase{"firstNotTheTitle", {}, kQuestions, false},
        TransitionCase{"titleToQuestions", {kTitle}, kQuestions, true},
        TransitionCase{"titleToARun", {kTitle}, kTask3, false},
        TransitionCase{"titleAgain", {kTitle, kQuestions}, kTitle, false},
        TransitionCase{"questionsToARun", {kTitle, kQuestions}, kTask3, true},
        TransitionCase{"questionsToTheEvaluation", {kTitle, kQuestions}, kEvaluation, false},
        TransitionCase{"theNextTask", {kTitle, kQuestions, kTask3}, atTask("Anna", 4, 2, 1), true},
        TransitionCase{"anAnswer", {kTitle, kQuestions, kTask3}, atTask("Anna", 3, 1, 2), true},
        TransitionCase{"aTaskBack", {kTitle, kQuestions, kTask3}, atTask("Anna", 2, 1, 0), false},
        TransitionCase{
            "aWrongAnswerUndone", {kTitle, kQuestions, kTask3}, atTask("Anna", 4, 3, 0), false},
        TransitionCase{"anotherLevelMidRun",
                       {kTitle, kQuestions, kTask3},
                       atTask("Anna", 4, 2, 1, "5"),
                       false},
        TransitionCase{"anotherTaskCountMidRun",
                       {kTitle, kQuestions, kTask3},
                       atTask("Anna", 4, 2, 1, "3", 20),
                       false},
        TransitionCase{"runToEvaluation", {kTitle, kQuestions, kTask3}, kEvaluation, true},
        TransitionCase{"runToQuestions", {kTitle, kQuestions, kTask3}, kQuestions, false},
        TransitionCase{
            "recorded", {kTitle, kQuestions, kTask3, kEvaluation}, recordedOnce(kEvaluation), true},
        TransitionCase{"recordedTaken back",
                       {kTitle, kQuestions, kTask3, kEvaluation, recordedOnce(kEvaluation)},
                       kEvaluation,
                       false},
        TransitionCase{"evaluationToQuestions",
                       {kTitle, kQuestions, kTask3, kEvaluation},
                       in(kEvaluation, PupilState::Questions),
                       true},
        TransitionCase{"evaluationToTheEnd",
                       {kTitle, kQuestions, kTask3, kEvaluation},
                       in(kEvaluation, PupilState::Ended),
                       true},
        TransitionCase{"evaluationToARun",
                       {kTitle, kQuestions, kTask3, kEvaluation},
                       atTask("Anna", 1, 0, 0),
                       false},
        TransitionCase{
            "anotherRunAfterTheQuestions",
            {kTitle, kQuestions, kTask3, kEvaluation, in(kEvaluation, PupilState::Questions)},
            atTask("Anna", 1, 0, 0, "7", 4),
            true},
        TransitionCase{
            "questionsWithOtherFigures",
            {kTitle, kQuestions, kTask3, kEvaluation, in(kEvaluation, PupilState::Questions)},
            [] {
                // These figures agree with each other, 8 of 10 being 80 percent, so nothing is
                // wrong with the row in itself. It is refused because the finished run's figures
                // stay fixed while the questions are shown.
                PupilProgress row = in(evaluated("Anna"), PupilState::Questions);
                row.right = 8;
                row.wrong = 2;
                row.percent = 80;
                row.grade = "4";
                return row;
            }(),
            false},
        TransitionCase{
            "nothingAfterTheEnd",
            {kTitle, kQuestions, kTask3, kEvaluation, in(kEvaluation, PupilState::Ended)},
            in(kEvaluation, PupilState::Questions),
            false},
        TransitionCase{
            "notTheEndAgain",
            {kTitle, kQuestions, kTask3, kEvaluation, in(kEvaluation, PupilState::Ended)},
            recordedOnce(in(kEvaluation, PupilState::Ended)),
            false},
        TransitionCase{"anotherName", {kTitle}, in(titleOf("Béla"), PupilState::Questions), false}),
    [](const auto& tested) {
        std::string name = tested.param.name;
        // GoogleTest allows only letters, digits and underscores in the name of a parameterised
        // test, so a blank has to go: "recordedTaken back" becomes recordedTakenback. The names
        // must still differ from each other afterwards.
        std::erase(name, ' ');
        return name;
    });

// Three sessions meet their end at different points. Session 1 stops with false in the middle of a
// run and becomes Lost, 2 stops with true and becomes Ended, and 3 has already reported Ended,
// which a false no longer alters.
TEST(ClassTable, AProcessEndedWithoutTheEndHasLostTheConnection) {
    ClassTable table{std::locale::classic()};
    for (const ChildId id : {1, 2, 3}) {
        ASSERT_TRUE(table.report(id, titleOf("Anna"), kStart));
        ASSERT_TRUE(table.report(id, in(titleOf("Anna"), PupilState::Questions), kStart));
        ASSERT_TRUE(table.report(id, atTask("Anna", 3, 1, 1), kStart));
    }
    ASSERT_TRUE(table.report(3, evaluated("Anna"), kStart));
    ASSERT_TRUE(table.report(3, evaluated("Anna", PupilState::Ended), kStart));
    // Clears the changes left by the reports above, so that the list taken further down comes from
    // sessionEnded() alone.
    table.takeChanges();
    table.sessionEnded(1, false);
    table.sessionEnded(2, true);
    table.sessionEnded(3, false);  // ended, but a record was not written
    table.sessionEnded(4, false);  // a page file's process, without a row
    EXPECT_EQ(table.row(1)->progress.state, PupilState::Lost);
    EXPECT_FALSE(table.row(1)->progress.ticking) << "its clock stops";
    EXPECT_EQ(table.row(2)->progress.state, PupilState::Ended);
    EXPECT_EQ(table.row(3)->progress.state, PupilState::Ended);
    EXPECT_EQ(table.row(4), nullptr);
    // Row 3 is listed although its state was Ended before and after; id 4 never had a row and
    // leaves no trace.
    EXPECT_EQ(table.takeChanges().rows, (std::vector<ChildId>{1, 2, 3}));
    EXPECT_FALSE(table.report(1, atTask("Anna", 4, 2, 1), kStart)) << "a lost row takes nothing";
}

TEST(ClassTable, RowsThatHaveEndedAreKeptWithinABound) {
    ClassTable table{std::locale::classic()};
    // Anna's program has ended, but not yet her process: her row is not one
    // of those gone, and stays however many go.
    for (const PupilProgress& row :
         {kTitle, kQuestions, kTask3, kEvaluation, in(kEvaluation, PupilState::Ended)}) {
        ASSERT_TRUE(table.report(1, row, kStart));
    }
    // Ids 2 to kMaxGoneRows + 2 make one gone row more than may be kept. With a bound of 50, for
    // example, ids 2 to 52 are 51 rows, so row 2 is dropped and 50 remain beside Anna's.
    for (ChildId id = 2; id <= kMaxGoneRows + 2; ++id) {
        ASSERT_TRUE(table.report(id, titleOf("Béla"), kStart));
        table.sessionEnded(id, false);
    }
    EXPECT_EQ(table.order().size(), kMaxGoneRows + 1);
    EXPECT_EQ(table.row(2), nullptr) << "the oldest that has ended goes";
    EXPECT_NE(table.row(1), nullptr) << "a session still there stays, even at its end";
    EXPECT_NE(table.row(3), nullptr);
    const TableChanges changes = table.takeChanges();
    EXPECT_TRUE(changes.order);
    // Row 2 was changed and then dropped before anyone took the changes. Its id has to leave the
    // list too, as there is no row left to send for it.
    EXPECT_EQ(std::count(changes.rows.begin(), changes.rows.end(), 2), 0);
}

TEST(ClassTable, ChangesAreTakenOnce) {
    ClassTable table{std::locale::classic()};
    ASSERT_TRUE(table.report(5, titleOf("Anna"), kStart));
    ASSERT_TRUE(table.report(5, in(titleOf("Anna"), PupilState::Questions), kStart));
    ASSERT_TRUE(table.report(6, titleOf("Béla"), kStart));
    TableChanges changes = table.takeChanges();
    // Two reports for id 5 leave a single entry: the list says which rows to read again, not how
    // often they changed.
    EXPECT_EQ(changes.rows, (std::vector<ChildId>{5, 6}));
    EXPECT_TRUE(changes.order);
    changes = table.takeChanges();
    EXPECT_TRUE(changes.rows.empty());
    EXPECT_FALSE(changes.order);
    // Row 6 is still at the title and belongs to Béla, so Anna's evaluation fails on both the
    // state and the name.
    EXPECT_FALSE(table.report(6, kEvaluation, kStart));
    EXPECT_TRUE(table.takeChanges().rows.empty()) << "a refused report changes nothing";
}

TEST(ClassTable, RowsForThePageWithTheClockReadForward) {
    ClassTable table{std::locale::classic()};
    ASSERT_TRUE(table.report(1, titleOf("Anna"), kStart));
    ASSERT_TRUE(table.report(1, in(titleOf("Anna"), PupilState::Questions), kStart));
    PupilProgress working = atTask("Anna", 3, 1, 1, "3", 9);
    working.elapsed = 40;
    ASSERT_TRUE(table.report(1, working, kStart));
    ASSERT_TRUE(table.report(2, titleOf("Béla"), kStart));
    // The ticking row reads 40 + 2.5 = 42.5 at this moment, while Béla's clock stands at 0. Both
    // rows fit into one message of 65536 bytes, so the second message is the order, which the
    // `true` asks for.
    const auto messages = encodeRows(table, {1, 2, 99}, true, kStart + Seconds(2.5), 1 << 16);
    ASSERT_EQ(messages.size(), 2u);
    const json rows = json::parse(messages[0]).at("pupils");
    ASSERT_EQ(rows.size(), 2u) << "a row no longer there is left out";
    EXPECT_EQ(rows[0], json::parse(R"({"id":1,"name":"Anna","state":"drilling","level":"3",
        "tasks":9,"task":3,"right":1,"wrong":1,"elapsed":42.5,"ticking":true,"percent":"",
        "grade":""})"));
    EXPECT_EQ(rows[1]["state"], "title");
    EXPECT_EQ(rows[1]["elapsed"], 0);
    EXPECT_EQ(json::parse(messages[1]), json::parse(R"({"order":[1,2]})"));
    // The time was up after the third task: 2 of 9 right.
    PupilProgress done = working;
    done.state = PupilState::Evaluation;
    done.right = 2;
    done.ticking = false;
    // 2 / 9 is 22.2 percent, but the float nearest to it is about 22.2000008, so the text for the
    // page has to be rounded rather than written out in full.
    done.percent = 22.2f;
    done.grade = "1";
    ASSERT_TRUE(table.report(1, done, kStart));
    const json shown =
        json::parse(encodeRows(table, {1}, false, kStart, 1 << 16)[0]).at("pupils")[0];
    EXPECT_EQ(shown["percent"], "22.2") << "as the evaluation shows it";
    EXPECT_EQ(shown["grade"], "1");
}

TEST(ClassTable, ManyRowsGoInPartsOfTheLimit) {
    ClassTable table{std::locale::classic()};
    std::vector<ChildId> ids;
    for (ChildId id = 1; id <= 300; ++id) {
        ASSERT_TRUE(table.report(id, titleOf("Tanuló " + std::to_string(id)), kStart));
        ids.push_back(id);
    }
    const size_t limit = 4096;
    const auto messages = encodeRows(table, ids, true, kStart, limit);
    size_t rows = 0;
    // The last message carries the order and no rows, so the loop stops before it. Writing i + 1 <
    // size() also keeps an empty list from wrapping round to a huge unsigned number.
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_LE(messages[i].size(), limit);
        rows += json::parse(messages[i]).at("pupils").size();
    }
    // The field names alone take over 80 bytes a row, so 300 rows are more than 24000 bytes. At
    // 4096 each that makes at least six messages, and the order comes on top.
    EXPECT_GT(messages.size(), 5u);
    EXPECT_EQ(rows, 300u);
    EXPECT_EQ(json::parse(messages.back()).at("order").size(), 300u);
}

TEST(ClassTable, AForkedChildKeepsNoRow) {
    ClassTable table{std::locale::classic()};
    ASSERT_TRUE(table.report(1, titleOf("Anna"), kStart));
    // The rows and the order have to go together, or order() would name an id for which row()
    // gives null.
    table.forget();
    EXPECT_TRUE(table.order().empty());
    EXPECT_EQ(table.row(1), nullptr);
}

}  // namespace
}  // namespace szamolas
