#include "classroom/progress_reporter.h"

#include <sys/socket.h>

#include <cerrno>

namespace szamolas {

namespace {

// Seconds of an HHMMSS text, as the drill keeps the time worked.
double secondsOf(std::string_view hhmmss) {
    if (hhmmss.size() != 6) return 0;
    const auto pair = [&](size_t at) { return (hhmmss[at] - '0') * 10 + (hhmmss[at + 1] - '0'); };
    return 3600.0 * pair(0) + 60.0 * pair(2) + pair(4);
}

}  // namespace

ChannelProgress::ChannelProgress(int channel, std::string name, Console& console)
    : channel_(channel), console_(console) {
    row_.name = std::move(name);
}

void ChannelProgress::tuneStarted() {
    moveTo(PupilState::Title);
}

void ChannelProgress::questionsAsked() {
    moveTo(PupilState::Questions);
}

void ChannelProgress::runStarted(std::string_view level, float taskCount) {
    row_.level = std::string(level);
    row_.tasks = taskCount;
    row_.task = row_.right = row_.wrong = row_.elapsed = 0;
    row_.percent.reset();
    row_.grade.clear();
    moveTo(PupilState::Drilling);
}

void ChannelProgress::taskPosed(float number) {
    row_.task = number;
    row_.elapsed = console_.secondsSinceMidnight();
    row_.ticking = true;
    send();
}

void ChannelProgress::answerJudged(bool right) {
    (right ? row_.right : row_.wrong) += 1;
    row_.elapsed = console_.secondsSinceMidnight();
    row_.ticking = false;
    send();
}

void ChannelProgress::runEvaluated(std::string_view elapsedText, float shownPercent,
                                   std::string_view grade) {
    row_.elapsed = secondsOf(elapsedText);
    row_.percent = shownPercent;
    row_.grade = std::string(grade);
    moveTo(PupilState::Evaluation);
}

void ChannelProgress::programEnded() {
    moveTo(PupilState::Ended);
}

void ChannelProgress::runRecorded() {
    row_.recorded += 1;
    send();
}

void ChannelProgress::moveTo(PupilState state) {
    row_.state = state;
    row_.ticking = false;
    send();
}

void ChannelProgress::send() {
    if (channel_ < 0) return;
    // A listener that takes none for this long is gone, or never reads: the
    // oldest are let go rather than the session's memory.
    constexpr size_t kMostUnsent = 256;
    if (unsent_.size() == kMostUnsent) unsent_.pop_front();
    unsent_.push_back(encodeProgress(row_));
    while (!unsent_.empty()) {
        const std::string& message = unsent_.front();
        const ssize_t sent =
            ::send(channel_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // Sent, or a channel that is gone: either way no longer this one's to send.
        unsent_.pop_front();
    }
}

void ReportedRunLog::addRun(const ExerciseSettings& settings, const DrillCounters& counters,
                            const EvaluationFigures& figures) {
    log_.addRun(settings, counters, figures);
    progress_.runRecorded();
}

}  // namespace szamolas
