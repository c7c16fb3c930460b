#include "record/record_appender.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "process/helper_thread.h"
#include "record/csv_run_log.h"

namespace szamolas {

namespace {

// Where a line stands. Only once the writer holds the lock and has been let
// go on is the line Writing, and only from then on can it reach the file.
enum class Stage { Queued, Begun, Writing, Written, Failed, GivenUp, Unconfirmed };

bool settled(Stage stage) {
    return stage != Stage::Queued && stage != Stage::Begun && stage != Stage::Writing;
}

struct Entry {
    std::string line;
    Stage stage = Stage::Queued;
    std::string failure;
};

constexpr const char* kNeverWritable =
    "a napló nem vált írhatóvá, amíg a program futott (más program tartja zárolva, vagy a "
    "tárolója nem válaszol)";

// How long the end waits for an idle writer to wake and return.
constexpr Seconds kWriterWait{0.1};

}  // namespace

struct RecordAppender::Shared {
    explicit Shared(std::string filePath) : path(std::move(filePath)) {}

    bool allSettled() const {
        for (const Entry& entry : entries) {
            if (!settled(entry.stage)) return false;
        }
        return true;
    }

    const std::string path;
    std::mutex mutex;
    std::condition_variable work;
    // Guarded by the mutex. Entries are found by index, as the vector grows
    // while the writer works.
    std::vector<Entry> entries;
    size_t next = 0;  // the first entry the writer has not taken
    bool stopping = false;
};

namespace {

// The writer thread's body.
void writeLines(const std::shared_ptr<RecordAppender::Shared>& shared,
                const HelperThread::News& news) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->work.wait(
            lock, [&] { return shared->stopping || shared->next < shared->entries.size(); });
        if (shared->next == shared->entries.size()) return;
        const size_t index = shared->next++;
        if (shared->entries[index].stage != Stage::Queued) continue;
        shared->entries[index].stage = Stage::Begun;
        const std::string line = shared->entries[index].line;
        lock.unlock();
        // The last word before the write: a line given up meanwhile is
        // withdrawn, so that a line reported as missing never turns up later.
        const auto mayWrite = [&] {
            const std::lock_guard guard(shared->mutex);
            Entry& entry = shared->entries[index];
            if (entry.stage == Stage::GivenUp) return false;
            entry.stage = Stage::Writing;
            return true;
        };
        const std::optional<std::string> failure = appendRecordLine(shared->path, line, mayWrite);
        lock.lock();
        Entry& entry = shared->entries[index];
        if (entry.stage == Stage::Writing) {
            entry.stage = failure ? Stage::Failed : Stage::Written;
            if (failure) entry.failure = *failure;
        }
        news.tell();
    }
}

}  // namespace

RecordAppender::RecordAppender(std::string path)
    : shared_(std::make_shared<Shared>(std::move(path))),
      writer_(std::make_unique<HelperThread>(
          [shared = shared_](const HelperThread::News& news) { writeLines(shared, news); })) {}

RecordAppender::~RecordAppender() {
    {
        const std::lock_guard guard(shared_->mutex);
        for (Entry& entry : shared_->entries) {
            if (entry.stage == Stage::Queued) entry.stage = Stage::GivenUp;
        }
        shared_->stopping = true;
    }
    shared_->work.notify_one();
    // An idle writer ends at once; one caught in the kernel would never
    // return, and is left to end with the process.
    writer_->finish(kWriterWait);
}

void RecordAppender::append(std::string line) {
    {
        const std::lock_guard guard(shared_->mutex);
        shared_->entries.push_back(Entry{std::move(line), Stage::Queued, {}});
    }
    shared_->work.notify_one();
}

bool RecordAppender::waitSettled(std::chrono::milliseconds bound, const sigset_t& waitMask) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        {
            const std::lock_guard guard(shared_->mutex);
            if (shared_->allSettled()) return true;
        }
        const Seconds left = deadline - std::chrono::steady_clock::now();
        if (left <= Seconds::zero()) return false;
        // A signal let in (an ending one) is acted on by the caller's next
        // wait; the lines stay on their way.
        if (!writer_->awaitNews(left, &waitMask)) return false;
    }
}

RecordAppender::Outcome RecordAppender::giveUp() {
    Outcome outcome;
    const std::lock_guard guard(shared_->mutex);
    for (Entry& entry : shared_->entries) {
        switch (entry.stage) {
            case Stage::Queued:
            case Stage::Begun:
                entry.stage = Stage::GivenUp;
                entry.failure = kNeverWritable;
                break;
            case Stage::Writing:
                entry.stage = Stage::Unconfirmed;
                break;
            default:
                break;
        }
        if (entry.stage == Stage::Failed || entry.stage == Stage::GivenUp) {
            if (outcome.unwritten.empty()) outcome.firstFailure = entry.failure;
            outcome.unwritten.push_back(entry.line);
        } else if (entry.stage == Stage::Unconfirmed) {
            outcome.unconfirmed.push_back(entry.line);
        }
    }
    return outcome;
}

}  // namespace szamolas
