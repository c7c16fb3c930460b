#include "record/record_appender.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "process/end_signals.h"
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

timespec timespecOf(std::chrono::steady_clock::duration left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

struct RecordAppender::Shared {
    explicit Shared(std::string filePath)
        : path(std::move(filePath)), settledEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (settledEvent < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    ~Shared() { ::close(settledEvent); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    bool allSettled() const {
        for (const Entry& entry : entries) {
            if (!settled(entry.stage)) return false;
        }
        return true;
    }

    // Wakes the main thread's wait; a counter, so that no wake is lost.
    void tellSettled() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(settledEvent, &one, sizeof one);
    }

    const std::string path;
    const int settledEvent;
    std::mutex mutex;
    std::condition_variable work;
    // Guarded by the mutex. Entries are found by index, as the vector grows
    // while the writer works.
    std::vector<Entry> entries;
    size_t next = 0;  // the first entry the writer has not taken
    bool busy = false;
    bool stopping = false;
};

void RecordAppender::writeLines(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->work.wait(
            lock, [&] { return shared->stopping || shared->next < shared->entries.size(); });
        if (shared->next == shared->entries.size()) return;
        const size_t index = shared->next++;
        if (shared->entries[index].stage != Stage::Queued) continue;
        shared->entries[index].stage = Stage::Begun;
        const std::string line = shared->entries[index].line;
        shared->busy = true;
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
        shared->busy = false;
        Entry& entry = shared->entries[index];
        if (entry.stage == Stage::Writing) {
            entry.stage = failure ? Stage::Failed : Stage::Written;
            if (failure) entry.failure = *failure;
        }
        shared->tellSettled();
    }
}

RecordAppender::RecordAppender(std::string path)
    : shared_(std::make_shared<Shared>(std::move(path))) {
    // The writer inherits the mask in force while it is made.
    const HelperThreadSignals signals;
    writer_ = std::thread(writeLines, shared_);
}

RecordAppender::~RecordAppender() {
    bool busy;
    {
        const std::lock_guard guard(shared_->mutex);
        for (Entry& entry : shared_->entries) {
            if (entry.stage == Stage::Queued) entry.stage = Stage::GivenUp;
        }
        shared_->stopping = true;
        busy = shared_->busy;
    }
    shared_->work.notify_one();
    // Joining a thread caught in the kernel would never return.
    if (busy) {
        writer_.detach();
    } else {
        writer_.join();
    }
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
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) return false;
        pollfd settledEvent{shared_->settledEvent, POLLIN, 0};
        const timespec timeout = timespecOf(left);
        const int ready = ::ppoll(&settledEvent, 1, &timeout, &waitMask);
        // A signal let in (an ending one) is acted on by the caller's next
        // wait; the lines stay on their way.
        if (ready < 0) return false;
        if (ready > 0) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t ignored =
                ::read(shared_->settledEvent, &count, sizeof count);
        }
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
