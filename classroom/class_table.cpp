/*
 * Holds one row for each pupil's session and accepts a report only if it can follow the row's last
 * one. Rows live in rows_, while order_ keeps their ids sorted by name, and the two must name the
 * same ids. Changes are only marked in changed_ and orderChanged_; takeChanges() hands them over
 * and clears the marks, and encodeRows() makes the messages. Ended sessions stay visible until
 * more than kMaxGoneRows have gathered, when the oldest is dropped.
 */
#include "classroom/class_table.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "classroom/teacher_key.h"
#include "record/run_record.h"
#include "web/json_text.h"

namespace szamolas {

namespace {

using nlohmann::json;

bool isGone(PupilState state) {
    return state == PupilState::Ended || state == PupilState::Lost;
}

// The program's order of screens: the title once, then the questions, a
// run, its evaluation, and either the questions again or the end.
bool stateFollows(PupilState from, PupilState to) {
    if (isGone(from)) return false;
    // A run sends many reports without changing screens, so staying in a state is allowed.
    if (from == to) return true;
    switch (from) {
        case PupilState::Title:
            return to == PupilState::Questions;
        case PupilState::Questions:
            return to == PupilState::Drilling;
        case PupilState::Drilling:
            return to == PupilState::Evaluation;
        case PupilState::Evaluation:
            return to == PupilState::Questions || to == PupilState::Ended;
        case PupilState::Ended:
        case PupilState::Lost:
            break;
    }
    return false;
}

// Within a run the counts may only grow: after task 3 with 2 right and 0 wrong, task 4 with 2
// right and 1 wrong is accepted, but 1 right is refused. The name and the recorded figure are
// checked even when a run starts.
bool follows(const PupilProgress& last, const PupilProgress& next) {
    if (next.name != last.name || !stateFollows(last.state, next.state) ||
        next.recorded < last.recorded) {
        return false;
    }
    // Only a run's start begins its figures afresh.
    if (last.state == PupilState::Questions && next.state == PupilState::Drilling) return true;
    // Going from the evaluation back to the questions must still carry the old run's figures, and
    // a percent once given stays as it is until the next run starts.
    return next.level == last.level && next.tasks == last.tasks && next.task >= last.task &&
           next.right >= last.right && next.wrong >= last.wrong &&
           (!last.percent || next.percent == last.percent);
}

json rowJson(const PupilRow& row, MonotonicTime now) {
    const PupilProgress& p = row.progress;
    double elapsed = p.elapsed;
    // A running clock is carried forward from the last report: 12.5 seconds reported 3 seconds ago
    // are sent as 15.5. The lower bound of 0 keeps an earlier `now` from shortening the reported
    // time.
    if (p.ticking) elapsed += std::max(0.0, (now - row.reportedAt).count());
    return {{"id", row.id},
            {"name", p.name},
            {"state", stateName(p.state)},
            {"level", p.level},
            {"tasks", p.tasks},
            {"task", p.task},
            {"right", p.right},
            {"wrong", p.wrong},
            {"elapsed", elapsed},
            {"ticking", p.ticking},
            {"percent", p.percent ? recordNumber(static_cast<float>(*p.percent)) : ""},
            {"grade", p.grade}};
}

}  // namespace

bool ClassTable::report(ChildId id, const PupilProgress& progress, MonotonicTime now) {
    const auto found = rows_.find(id);
    if (found == rows_.end()) {
        // A row can only begin at the title, so a session whose first report shows a later screen
        // gets none.
        if (progress.state != PupilState::Title) return false;
        const PupilRow& row = rows_[id] = PupilRow{id, progress, now};
        insertInOrder(row);
        changed_.insert(id);
        return true;
    }
    PupilRow& row = found->second;
    if (!follows(row.progress, progress)) return false;
    row.progress = progress;
    row.reportedAt = now;
    changed_.insert(id);
    return true;
}

void ClassTable::sessionEnded(ChildId id, bool endedNormally) {
    const auto found = rows_.find(id);
    if (found == rows_.end()) return;
    PupilProgress& progress = found->second.progress;
    // A pupil already reported as ended stays so, even if the process then exits abnormally.
    if (progress.state != PupilState::Ended) {
        progress.state = endedNormally ? PupilState::Ended : PupilState::Lost;
    }
    progress.ticking = false;
    changed_.insert(id);
    // Call this once for each child: an id listed twice here would be dropped twice. One removal
    // is enough, as the list grows by one at a time.
    gone_.push_back(id);
    if (gone_.size() > kMaxGoneRows) dropOldestGone();
}

const PupilRow* ClassTable::row(ChildId id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : &found->second;
}

TableChanges ClassTable::takeChanges() {
    TableChanges changes{{changed_.begin(), changed_.end()}, orderChanged_};
    changed_.clear();
    orderChanged_ = false;
    return changes;
}

void ClassTable::forget() {
    for (auto& [id, row] : rows_) wipeText(row.progress.name);
    rows_.clear();
    order_.clear();
    changed_.clear();
    gone_.clear();
}

// Hungarian alphabetical order of the names, as the summary sorts them;
// one name twice (a pupil who came back) in the order they came.
bool ClassTable::before(const PupilRow& a, const PupilRow& b) const {
    const auto& collate = std::use_facet<std::collate<char>>(collation_);
    const std::string& x = a.progress.name;
    const std::string& y = b.progress.name;
    const int order = collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size());
    return order != 0 ? order < 0 : a.id < b.id;
}

// The binary search relies on order_ being sorted and on each id in it having a row, because at()
// throws for a missing one. A name never changes after the first report, so a row keeps its place
// among the others.
void ClassTable::insertInOrder(const PupilRow& row) {
    const auto at = std::upper_bound(
        order_.begin(), order_.end(), row,
        [this](const PupilRow& added, ChildId other) { return before(added, rows_.at(other)); });
    order_.insert(at, row.id);
    orderChanged_ = true;
}

// The id is taken out of changed_ too, so that takeChanges() does not name a row that no longer
// exists.
void ClassTable::dropOldestGone() {
    const ChildId id = gone_.front();
    gone_.pop_front();
    rows_.erase(id);
    order_.erase(std::find(order_.begin(), order_.end(), id));
    changed_.erase(id);
    orderChanged_ = true;
}

std::vector<std::string> encodeRows(const ClassTable& table, const std::vector<ChildId>& rows,
                                    bool withOrder, MonotonicTime now, size_t limit) {
    // Each row's text is made once and joined as it stands into its batch.
    constexpr std::string_view kOpen = "{\"pupils\":[", kClose = "]}";
    std::vector<std::string> messages;
    std::string batch;
    const auto flush = [&] {
        if (batch.empty()) return;
        messages.push_back(std::string(kOpen).append(batch).append(kClose));
        batch.clear();
    };
    for (const ChildId id : rows) {
        const PupilRow* row = table.row(id);
        if (row == nullptr) continue;  // gone from the table meanwhile
        const std::string text = jsonText(rowJson(*row, now));
        // The frame takes 13 bytes and each further row a comma. With a limit of 100 and rows of
        // 40 bytes, two make 94 and fit; a third would make 135, so it starts the next message. A
        // single row longer than the limit is still sent, alone.
        if (!batch.empty() &&
            kOpen.size() + batch.size() + 1 + text.size() + kClose.size() > limit) {
            flush();
        }
        if (!batch.empty()) batch += ',';
        batch += text;
    }
    flush();
    // The order comes last, so the rows sent with it arrive before the list that names them.
    if (withOrder) messages.push_back(jsonText(json{{"order", table.order()}}));
    return messages;
}

}  // namespace szamolas
