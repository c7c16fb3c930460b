// What the listener takes from a child's channel: a pupil's row only when
// the program could have sent it, field by field and as a whole; the
// teacher's request for the table; nothing else.
#include "classroom/progress_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace szamolas {
namespace {

using nlohmann::json;

// A pupil at task 4 of 10 at level 3, two right and one wrong so far.
json drilling() {
    // While the clock ticks, the answers are one behind the task: 2 right + 1 wrong = 3 for task
    // 4. "anAnswerMissing" breaks that with 1 + 1 = 2. "answerJudged" brings a second wrong answer
    // and stops the clock, and 2 + 2 = 4 is then a full count.
    return {{"name", "Kovács Anna"},
            {"state", "drilling"},
            {"level", "3"},
            {"tasks", 10},
            {"task", 4},
            {"right", 2},
            {"wrong", 1},
            {"elapsed", 75.5},
            {"ticking", true},
            {"percent", nullptr},
            {"grade", ""},
            {"recorded", 0}};
}

// The run of drilling() played to its end. The one wrong answer is inherited, so 9 + 1 = 10
// answers cover the 10 tasks, and 9 of 10 gives the 90 percent and grade 5 that the row has to
// carry.
json evaluation() {
    json row = drilling();
    row.merge_patch({{"state", "evaluation"},
                     {"task", 10},
                     {"right", 9},
                     {"ticking", false},
                     {"percent", 90},
                     {"grade", "5"}});
    return row;
}

// Before a first run there is no level and no count. Percent, grade and recorded are left out of
// the patch because drilling() already has them as null, empty and 0.
json title() {
    json row = drilling();
    row.merge_patch({{"state", "title"},
                     {"level", ""},
                     {"tasks", 0},
                     {"task", 0},
                     {"right", 0},
                     {"wrong", 0},
                     {"elapsed", 0},
                     {"ticking", false}});
    return row;
}

// The row is taken by value, so a case may change it without touching another. Merge patch
// replaces the fields it names and adds new ones, which is how "extraField" gets its key; a null
// in a patch removes the field instead of setting it to null.
json with(json row, const json& patch) {
    row.merge_patch(patch);
    return row;
}

json without(json row, const std::string& field) {
    row.erase(field);
    return row;
}

std::string progressText(const json& row) {
    // The one-pair list becomes an object with the single key "progress", the envelope that tells
    // a row from a watch request.
    return json{{"progress", row}}.dump();
}

struct MessageCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores.
    std::string name;
    std::string text;
    bool taken;
};

class ChannelMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ChannelMessages, AreTakenOnlyWhenTheProgramCouldHaveSentThem) {
    const MessageCase& c = GetParam();
    // Checks whether something was decoded at all; what the fields then hold is left to the round
    // trip below.
    EXPECT_EQ(decodeChannelMessage(c.text).has_value(), c.taken) << c.text;
}

// Plain letters of one byte each, so 65 is the length in bytes and in characters alike, and length
// is all that can be wrong with the name.
const std::string kLongName(65, 'a');

// A refused row starts from an accepted one and changes little, so that the rule it is named for
// is what refuses it. In "timedOut" the run stops at task 6 of 10 with 6 right: 60 percent of the
// tasks set, not 100 of those met. "cutPercent" has 7 of 9, 77.77..., cut to 77.7 and not rounded
// to 77.8; it goes through a float because the double nearest to 77.7 is another number.
// "evaluationBeforeTheLastAnswer" has a matching 80 and 4, but 8 + 1 answers for task 10.
INSTANTIATE_TEST_SUITE_P(
    Messages, ChannelMessages,
    ::testing::Values(
        MessageCase{"drilling", progressText(drilling()), true},
        MessageCase{"title", progressText(title()), true},
        MessageCase{"questionsBeforeTheFirstRun",
                    progressText(with(title(), {{"state", "questions"}})), true},
        MessageCase{
            "runJustStarted",
            progressText(with(
                drilling(),
                {{"task", 0}, {"right", 0}, {"wrong", 0}, {"elapsed", 0}, {"ticking", false}})),
            true},
        MessageCase{"answerJudged",
                    progressText(with(drilling(), {{"wrong", 2}, {"ticking", false}})), true},
        MessageCase{"evaluation", progressText(evaluation()), true},
        MessageCase{"ownLevel", progressText(with(evaluation(), {{"level", "Saját"}})), true},
        MessageCase{"ended",
                    progressText(with(evaluation(), {{"state", "ended"}, {"recorded", 1}})), true},
        MessageCase{"questionsAfterARun",
                    progressText(with(evaluation(), {{"state", "questions"}})), true},
        MessageCase{
            "timedOut",
            progressText(
                with(evaluation(),
                     {{"task", 6}, {"right", 6}, {"wrong", 0}, {"percent", 60}, {"grade", "3"}})),
            true},
        MessageCase{"cutPercent",
                    progressText(with(evaluation(), {{"tasks", 9},
                                                     {"task", 9},
                                                     {"right", 7},
                                                     {"wrong", 2},
                                                     {"percent", static_cast<double>(77.7f)},
                                                     {"grade", "4"}})),
                    true},
        MessageCase{"accentedName", progressText(with(drilling(), {{"name", "Ádám Éva"}})), true},
        MessageCase{"watch", R"({"watch":"0123456789abcdef0123456789abcdef"})", true},
        MessageCase{"watchWithAnyText", R"({"watch":"x"})", true},

        MessageCase{"notJson", "progress", false}, MessageCase{"array", "[1,2]", false},
        MessageCase{"twoKinds",
                    json{{"progress", drilling()}, {"watch", "0123456789abcdef"}}.dump(), false},
        MessageCase{"unknownKind", R"({"rows":[]})", false},
        MessageCase{"askingForTheTable", R"({"tabla":true})", false},
        MessageCase{"extraField", progressText(with(drilling(), {{"key", "x"}})), false},
        MessageCase{"missingField", progressText(without(drilling(), "recorded")), false},
        MessageCase{"nameNotText", progressText(with(drilling(), {{"name", 7}})), false},
        MessageCase{"emptyName", progressText(with(drilling(), {{"name", ""}})), false},
        MessageCase{"nameWithAnEscape", progressText(with(drilling(), {{"name", "\x1b[31mAnna"}})),
                    false},
        MessageCase{"nameDecomposed",
                    progressText(with(drilling(), {{"name",
                                                    "A\xcc\x81"
                                                    "dám"}})),
                    false},
        MessageCase{"nameTooLong", progressText(with(drilling(), {{"name", kLongName}})), false},
        MessageCase{"lostIsTheListenersWord", progressText(with(drilling(), {{"state", "lost"}})),
                    false},
        MessageCase{"unknownState", progressText(with(drilling(), {{"state", "playing"}})), false},
        MessageCase{"unknownLevel", progressText(with(drilling(), {{"level", "9"}})), false},
        MessageCase{"runWithoutLevel", progressText(with(drilling(), {{"level", ""}})), false},
        MessageCase{"titleWithARun", progressText(with(drilling(), {{"state", "title"}})), false},
        MessageCase{"tooFewTasks", progressText(with(drilling(), {{"tasks", 3}})), false},
        MessageCase{"partOfATask", progressText(with(drilling(), {{"task", 3.5}})), false},
        MessageCase{"countAsText", progressText(with(drilling(), {{"right", "2"}})), false},
        MessageCase{"countBeyondAFloat", progressText(with(drilling(), {{"tasks", 1e39}})), false},
        MessageCase{"taskBeyondTheRun", progressText(with(drilling(), {{"task", 11}})), false},
        MessageCase{"negativeCount", progressText(with(drilling(), {{"wrong", -1}})), false},
        MessageCase{"moreAnswersThanTasks", progressText(with(drilling(), {{"right", 4}})), false},
        MessageCase{"anAnswerMissing", progressText(with(drilling(), {{"right", 1}})), false},
        MessageCase{"tickingWithTheAnswerIn",
                    progressText(with(drilling(), {{"wrong", 2}, {"ticking", true}})), false},
        MessageCase{"tickingAtTheEvaluation", progressText(with(evaluation(), {{"ticking", true}})),
                    false},
        MessageCase{"percentDuringARun", progressText(with(drilling(), {{"percent", 20}})), false},
        MessageCase{"evaluationWithoutPercent",
                    progressText(with(evaluation(), {{"percent", nullptr}, {"grade", ""}})), false},
        MessageCase{"percentNotTheEvaluations", progressText(with(evaluation(), {{"percent", 91}})),
                    false},
        MessageCase{"gradeNotTheEvaluations", progressText(with(evaluation(), {{"grade", "4"}})),
                    false},
        MessageCase{
            "evaluationBeforeTheLastAnswer",
            progressText(with(evaluation(), {{"right", 8}, {"percent", 80}, {"grade", "4"}})),
            false},
        MessageCase{"negativeTime", progressText(with(drilling(), {{"elapsed", -1}})), false},
        MessageCase{"aDayOrMore", progressText(with(drilling(), {{"elapsed", 86400}})), false},
        MessageCase{"timeAsText", progressText(with(drilling(), {{"elapsed", "75"}})), false},
        MessageCase{"recordedBeforeARun", progressText(with(title(), {{"recorded", 1}})), false},
        MessageCase{"watchWithoutText", R"({"watch":1})", false},
        MessageCase{"watchTooLong", json{{"watch", std::string(257, 'a')}}.dump(), false},
        MessageCase{"tooLong", progressText(with(drilling(), {{"grade", std::string(5000, ' ')}})),
                    false}),
    [](const auto& tested) { return tested.param.name; });

// A plain TEST can share the name of the parameterised suite, because that one is registered under
// the prefix Messages/.
TEST(ChannelMessages, ARowComesBackAsItWasSent) {
    PupilProgress row;
    row.name = "Csonka Zsófi";
    row.state = PupilState::Evaluation;
    row.level = "Saját";
    // The figures have to agree or the decoder refuses the row: 9 + 3 = 12 answers for task 12 of
    // 12, and 9 / 12 = 75 percent with grade 4.
    row.tasks = 12;
    row.task = 12;
    row.right = 9;
    row.wrong = 3;
    row.elapsed = 312;
    row.percent = 75;
    row.grade = "4";
    row.recorded = 2;
    const auto decoded = decodeChannelMessage(encodeProgress(row));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<PupilProgress>(*decoded), row);
    const auto watch = decodeChannelMessage(encodeWatch("abc"));
    ASSERT_TRUE(watch);
    // The key's text comes back as given: the decoder limits its length but doesn't ask for the
    // shape of a real key.
    EXPECT_EQ(std::get<WatchRequest>(*watch).key, "abc");
}

}  // namespace
}  // namespace szamolas
