// The listener's side of the teacher's live table: each session's reports go
// into the class table; a teacher's connection that shows the key gets the
// whole table, then every change as it comes, and word whenever the class
// record has taken a run. A message that is not one the program could have
// sent is dropped, and said once for each child on standard error.
#pragma once

#include <locale>
#include <set>
#include <string_view>
#include <vector>

#include "classroom/child_channels.h"
#include "classroom/class_table.h"
#include "classroom/teacher_key.h"

namespace szamolas {

// To a teacher's connection: the record has taken a run, so its summary is
// to be read again. Also sent right after the table to a connection that
// has just been let in.
inline constexpr std::string_view kRecordTookARun = R"({"recorded":true})";
// The longest message to a teacher's connection, which its receive buffer
// must hold whole: the rows go in parts of a quarter of it, the order alone.
inline constexpr size_t kMaxTeacherMessage = 128 * 1024;

class ClassChannels final : public ChildChannels {
public:
    ClassChannels(const KeyDigest& key, std::locale collation);

    void received(ChildId child, std::string_view message) override;
    void ended(ChildId child, int waitStatus) override;
    void beforeWait(const SendToChild& send) override;
    void forgetInChild() override;

    const ClassTable& table() const { return table_; }

private:
    bool isWatcher(ChildId child) const;
    // One line on standard error for the child's first refused message.
    void refuse(ChildId child, const char* why);
    // Sends each message in turn; false (the child dropped) when one fails.
    bool sendAll(const SendToChild& send, ChildId child, const std::vector<std::string>& messages);

    const KeyDigest& key_;
    ClassTable table_;
    std::vector<ChildId> watchers_;
    std::vector<ChildId> newWatchers_;
    std::set<ChildId> refused_;
    bool recordTookARun_ = false;
};

}  // namespace szamolas
