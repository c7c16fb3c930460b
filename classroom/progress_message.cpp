/*
 * Writes the messages that go over a session's channel as JSON objects with a single key, and
 * reads them back. Reading goes from the outside in: size and syntax, the one key, the exact set
 * of fields, their types, and last whether the values agree with each other. A failure at any step
 * gives an empty result, so a caller never gets a half-filled report. Nothing is kept between
 * calls; whether a report follows from an earlier one is not judged here.
 */
#include "classroom/progress_message.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "evaluation/evaluation_screen.h"
#include "record/pupil_name.h"
#include "web/json_text.h"

namespace szamolas {

namespace {

using nlohmann::json;

// A word's position is the number of its PupilState, cast one way in reportedState and the other
// in stateName, so the order here must be that of the enumerators.
constexpr std::array<std::string_view, 5> kReportedStates = {"title", "questions", "drilling",
                                                             "evaluation", "ended"};
// Decoding wants exactly these keys, and encodeProgress writes the same ones: a field added on one
// side only gets every report refused.
constexpr std::array<const char*, 12> kProgressFields = {"name",    "state",   "level", "tasks",
                                                         "task",    "right",   "wrong", "elapsed",
                                                         "ticking", "percent", "grade", "recorded"};
constexpr double kSecondsPerDay = 86400;
// A key far longer than the printed one is no key; the listener hashes what it gets.
constexpr size_t kMaxPresentedKey = 256;

std::optional<PupilState> reportedState(std::string_view name) {
    for (size_t i = 0; i < kReportedStates.size(); ++i) {
        if (kReportedStates[i] == name) return static_cast<PupilState>(i);
    }
    return std::nullopt;
}

// A count of the program's: whole, not negative, and a float can hold it.
std::optional<double> countOf(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double count = value.get<double>();
    // A number written as 3.0 passes, 2.5 does not. The FLT_MAX bound keeps the later casts to
    // float in evaluationAgrees defined.
    if (!std::isfinite(count) || count < 0 || count > FLT_MAX || std::floor(count) != count) {
        return std::nullopt;
    }
    return count;
}

bool isCheckedName(const std::string& name) {
    const auto checked = pupilName(name);
    const auto* kept = std::get_if<std::string>(&checked);
    // A name that pupilName would alter is refused, not corrected.
    return kept != nullptr && *kept == name;
}

// The percentage and grade that the evaluation gives for these counts.
bool evaluationAgrees(const PupilProgress& progress) {
    const EvaluationFigures figures =
        evaluationFigures(static_cast<float>(progress.tasks), static_cast<float>(progress.task),
                          static_cast<float>(progress.wrong));
    // The percentage travels as a double, so it is narrowed to float before the exact comparison.
    return static_cast<float>(*progress.percent) == figures.shownPercent &&
           progress.grade == figures.grade;
}

// The fields agree with each other as the program sets them.
bool isConsistent(const PupilProgress& progress) {
    if (progress.elapsed < 0 || progress.elapsed >= kSecondsPerDay) return false;
    if (progress.level.empty()) {
        // Before the first run: the title, or the questions.
        return (progress.state == PupilState::Title || progress.state == PupilState::Questions) &&
               progress.tasks == 0 && progress.task == 0 && progress.right == 0 &&
               progress.wrong == 0 && progress.elapsed == 0 && !progress.ticking &&
               !progress.percent && progress.grade.empty() && progress.recorded == 0;
    }
    if (!isLevelLabel(progress.level) || progress.state == PupilState::Title) return false;
    // With task 5, right 3 and wrong 1 make 4 judged: the fifth is still open. 5 judged passes
    // too, but 3 or 6 is refused.
    const double judged = progress.right + progress.wrong;
    // Every task before the one posed last has its answer.
    if (progress.tasks < kFewestTasks || progress.task > progress.tasks || judged > progress.task ||
        judged + 1 < progress.task) {
        return false;
    }
    // The clock runs only while the posed task is unanswered: at task 5 it may tick with 4 judged,
    // not with 5.
    if (progress.ticking && (progress.state != PupilState::Drilling || progress.task < 1 ||
                             judged != progress.task - 1)) {
        return false;
    }
    // A run's figures stay from its evaluation until the next run starts.
    const bool evaluated = progress.state != PupilState::Drilling;
    if (!evaluated) return !progress.percent && progress.grade.empty();
    // The percentage must be tested first, since evaluationAgrees dereferences it. Here task may
    // still be below tasks, but each task posed needs its answer.
    return progress.percent && judged == progress.task && evaluationAgrees(progress);
}

std::optional<PupilProgress> decodeProgress(const json& fields) {
    if (!fields.is_object() || fields.size() != kProgressFields.size()) return std::nullopt;
    // The size test and this loop together rule out extra keys as well as missing ones. The
    // lookups below rely on it, as operator[] on a const object needs the key to exist.
    for (const char* field : kProgressFields) {
        if (!fields.contains(field)) return std::nullopt;
    }
    const json& name = fields["name"];
    const json& state = fields["state"];
    const json& level = fields["level"];
    const json& ticking = fields["ticking"];
    const json& percent = fields["percent"];
    const json& grade = fields["grade"];
    // Types are settled before any get or get_ref, which would throw on a mismatch. The counts are
    // left to countOf.
    if (!name.is_string() || !state.is_string() || !level.is_string() || !ticking.is_boolean() ||
        !grade.is_string() || !(percent.is_null() || percent.is_number()) ||
        !fields["elapsed"].is_number()) {
        return std::nullopt;
    }
    PupilProgress progress;
    const auto shownState = reportedState(state.get_ref<const std::string&>());
    const auto tasks = countOf(fields["tasks"]), task = countOf(fields["task"]),
               right = countOf(fields["right"]), wrong = countOf(fields["wrong"]),
               recorded = countOf(fields["recorded"]);
    if (!shownState || !tasks || !task || !right || !wrong || !recorded) return std::nullopt;
    progress.name = name.get<std::string>();
    progress.state = *shownState;
    progress.level = level.get<std::string>();
    progress.tasks = *tasks;
    progress.task = *task;
    progress.right = *right;
    progress.wrong = *wrong;
    progress.elapsed = fields["elapsed"].get<double>();
    progress.ticking = ticking.get<bool>();
    if (percent.is_number()) progress.percent = percent.get<double>();
    progress.grade = grade.get<std::string>();
    progress.recorded = *recorded;
    if (!isCheckedName(progress.name) || !isConsistent(progress)) return std::nullopt;
    return progress;
}

}  // namespace

std::string_view stateName(PupilState state) {
    // Lost has no word in the array, so it must be caught before the lookup; for the same reason a
    // report whose state is "lost" is refused.
    if (state == PupilState::Lost) return "lost";
    return kReportedStates[static_cast<size_t>(state)];
}

std::string encodeProgress(const PupilProgress& progress) {
    // The percentage starts as null so that its key is present even without a value;
    // decodeProgress counts the keys.
    json fields = {{"name", progress.name},       {"state", stateName(progress.state)},
                   {"level", progress.level},     {"tasks", progress.tasks},
                   {"task", progress.task},       {"right", progress.right},
                   {"wrong", progress.wrong},     {"elapsed", progress.elapsed},
                   {"ticking", progress.ticking}, {"percent", nullptr},
                   {"grade", progress.grade},     {"recorded", progress.recorded}};
    if (progress.percent) fields["percent"] = *progress.percent;
    return jsonText(json{{"progress", fields}});
}

std::string encodeWatch(std::string_view key) {
    return jsonText(json{{"watch", key}});
}

std::optional<ChannelMessage> decodeChannelMessage(std::string_view text) {
    // The listener hands on an overlong message cut at one byte past this bound, so it is refused
    // here before any parsing.
    if (text.size() > kMaxChannelMessage) return std::nullopt;
    // Malformed text gives a discarded value instead of an exception, and the object test below
    // turns it away.
    const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || message.size() != 1) return std::nullopt;
    if (message.contains("watch")) {
        const json& key = message["watch"];
        // The length is in bytes: 256 passes, 257 does not.
        if (!key.is_string() || key.get_ref<const std::string&>().size() > kMaxPresentedKey) {
            return std::nullopt;
        }
        return WatchRequest{key.get<std::string>()};
    }
    if (message.contains("progress")) {
        if (auto progress = decodeProgress(message["progress"])) return std::move(*progress);
    }
    return std::nullopt;
}

}  // namespace szamolas
