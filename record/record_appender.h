// Appends the record's lines on a writer thread of its own, so that a file
// that hangs (a lock another program holds for ever, a share that does not
// answer) can hold up neither the screen, nor the keys, nor the ending.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace szamolas {

class HelperThread;

class RecordAppender {
public:
    // What became of the lines once the program stops waiting for them.
    struct Outcome {
        // Not in the file, and the writer will not put them there.
        std::vector<std::string> unwritten;
        std::string firstFailure;  // why the first of them is missing
        // Caught in the middle of the write or the flush: they may be in the
        // file, or part of the way to the disk.
        std::vector<std::string> unconfirmed;
    };

    explicit RecordAppender(std::string path);
    // Joins the writer when it is idle; one that is caught in the kernel is
    // left to end with the process, as nothing can wake it.
    ~RecordAppender();
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;

    // Hands the line to the writer, after every line handed before it.
    void append(std::string line);

    // Blocks in the kernel until every line handed over is written or has
    // failed, for at most `bound`, with `waitMask` as the signal mask: a
    // signal let in by it ends the wait early. False when a line is still
    // on its way.
    bool waitSettled(std::chrono::milliseconds bound, const sigset_t& waitMask);

    // Stops waiting: lines not yet begun are given up for good, and every
    // line that is not confirmed written is told apart.
    Outcome giveUp();

    // What the appender and its writer thread share; the writer's own share
    // outlives the appender when it is left caught in the kernel.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<HelperThread> writer_;
};

}  // namespace szamolas
