// The teacher's live table of the class, as the listener keeps it: one row
// for each session that has given its name, in Hungarian alphabetical order
// (the summary's), each row as its session last reported it, and what
// became of the session's process. It takes a report only when it follows
// from the row's last one, as the program moves from screen to screen.
#pragma once

#include <cstdint>
#include <deque>
#include <locale>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classroom/child_channels.h"
#include "classroom/progress_message.h"
#include "console/durations.h"

namespace szamolas {

// Sessions that have ended stay in the table for the teacher to see, up to
// this many; beyond it the oldest go. A lesson's or a school day's worth.
inline constexpr size_t kMaxGoneRows = 1000;

struct PupilRow {
    ChildId id = 0;
    PupilProgress progress;
    MonotonicTime reportedAt;  // when the report came, for the clock that ticks
};

// What has changed since the teacher's connections were last told.
struct TableChanges {
    std::vector<ChildId> rows;  // rows to send again, by id
    bool order = false;         // a row came or went
};

class ClassTable {
public:
    explicit ClassTable(std::locale collation) : collation_(std::move(collation)) {}

    // Takes a session's report, or refuses it (false) when it does not
    // follow from the row's last one: a first report must be the title; the
    // name never changes; a row that has ended takes nothing more; the
    // screens follow each other in the program's order; within a run the
    // level and task count stay and the counts only grow.
    bool report(ChildId id, const PupilProgress& progress, MonotonicTime now);
    // The session's process has ended: a pupil who did not end the program
    // (the page closed, the connection lost, the process killed) has lost
    // the connection. Nothing to do for a child without a row.
    void sessionEnded(ChildId id, bool endedNormally);

    // The rows, first to last, as the teacher sees them.
    const std::vector<ChildId>& order() const { return order_; }
    const PupilRow* row(ChildId id) const;
    // What has changed since the last call.
    TableChanges takeChanges();

    // Wipes the names and empties the table: a forked child keeps no copy.
    void forget();

private:
    bool before(const PupilRow& a, const PupilRow& b) const;
    void insertInOrder(const PupilRow& row);
    void dropOldestGone();

    std::locale collation_;
    std::map<ChildId, PupilRow> rows_;
    std::vector<ChildId> order_;
    // The rows whose process has ended, in the order they ended: the first
    // to go when there are too many.
    std::deque<ChildId> gone_;
    std::set<ChildId> changed_;
    bool orderChanged_ = false;
};

// The rows for the teacher's page, as few messages of about `limit` bytes
// at most: {"pupils":[{"id":..,"name":..,"state":..,...},...]}, then, when
// `withOrder`, {"order":[id,...]}, every row of the table first to last. A
// clock that ticks is read forward to `now`.
std::vector<std::string> encodeRows(const ClassTable& table, const std::vector<ChildId>& rows,
                                    bool withOrder, MonotonicTime now, size_t limit);

}  // namespace szamolas
