/*
 * Sorts what the children send: a watch request with the right key queues the child as a new
 * watcher, and a progress report goes to the class table. No channel message goes out on receipt;
 * beforeWait() sends everything gathered since its last call. A child waits in newWatchers_ until
 * it has been sent the whole table, and only then moves to watchers_, which gets the changes
 * alone.
 */
#include "classroom/class_channels.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

namespace szamolas {

namespace {

constexpr size_t kBytesPerMessage = kMaxTeacherMessage / 4;

MonotonicTime now() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::steady_clock::now());
}

}  // namespace

ClassChannels::ClassChannels(const KeyDigest& key, std::locale collation)
    : key_(key), table_(std::move(collation)) {}

void ClassChannels::received(ChildId child, std::string_view text) {
    const auto message = decodeChannelMessage(text);
    if (!message) return refuse(child, "érvénytelen üzenetet küldött");
    if (const auto* watch = std::get_if<WatchRequest>(&*message)) {
        if (!key_.matches(watch->key)) return refuse(child, "rossz kulccsal kérte a tanári táblát");
        // A repeated request is ignored, so a child stands in the two lists once at most and is
        // not sent the whole table again.
        if (!isWatcher(child)) newWatchers_.push_back(child);
        return;
    }
    const auto& progress = std::get<PupilProgress>(*message);
    const PupilRow* last = table_.row(child);
    // This must be read before report(), which overwrites the row that `last` points to. A child
    // without a row counts from 0.
    const double recordedBefore = last != nullptr ? last->progress.recorded : 0;
    if (isWatcher(child) || !table_.report(child, progress, now())) {
        return refuse(child, "olyan jelentést küldött, amely nem következik az előzőből");
    }
    if (progress.recorded > recordedBefore) recordTookARun_ = true;
}

void ClassChannels::ended(ChildId child, int waitStatus) {
    // A signal or a nonzero exit status makes the end an abnormal one.
    table_.sessionEnded(child, WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0);
    std::erase(watchers_, child);
    std::erase(newWatchers_, child);
    refused_.erase(child);
}

void ClassChannels::beforeWait(const SendToChild& send) {
    const MonotonicTime at = now();
    const TableChanges changes = table_.takeChanges();
    if (!changes.rows.empty() || changes.order) {
        const auto messages = encodeRows(table_, changes.rows, changes.order, at, kBytesPerMessage);
        // A watcher that fails one message leaves the list at once, since later changes would make
        // no sense after a gap.
        std::erase_if(watchers_,
                      [&](ChildId watcher) { return !sendAll(send, watcher, messages); });
    }
    if (recordTookARun_) {
        const std::vector<std::string> word{std::string(kRecordTookARun)};
        std::erase_if(watchers_, [&](ChildId watcher) { return !sendAll(send, watcher, word); });
        recordTookARun_ = false;
    }
    // Someone let in now gets the whole table, which has every change above.
    if (newWatchers_.empty()) return;
    auto whole = encodeRows(table_, table_.order(), true, at, kBytesPerMessage);
    whole.emplace_back(kRecordTookARun);
    // Moving them over only after the changes went out keeps new watchers from getting the same
    // rows twice. One whose sending fails ends up in neither list.
    for (const ChildId watcher : newWatchers_) {
        if (sendAll(send, watcher, whole)) watchers_.push_back(watcher);
    }
    newWatchers_.clear();
}

void ClassChannels::forgetInChild() {
    table_.forget();
    watchers_.clear();
    newWatchers_.clear();
}

bool ClassChannels::isWatcher(ChildId child) const {
    return std::find(watchers_.begin(), watchers_.end(), child) != watchers_.end() ||
           std::find(newWatchers_.begin(), newWatchers_.end(), child) != newWatchers_.end();
}

void ClassChannels::refuse(ChildId child, const char* why) {
    if (!refused_.insert(child).second) return;
    std::fprintf(stderr, "szamolas: a(z) %llu. kapcsolat programja %s; elvetve\n",
                 static_cast<unsigned long long>(child), why);
}

bool ClassChannels::sendAll(const SendToChild& send, ChildId child,
                            const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        if (!send(child, message)) return false;
    }
    return true;
}

}  // namespace szamolas
