/*
 * Whenever the backend waits for input, look() gets the screen and queues a reply: the solved
 * task, or the next scripted key text. The callback keeps this object's address, so a Pupil must
 * not move or end while the backend can still wait.
 */
#include "pupil.h"

#include "screen_expect.h"
#include "task_reader.h"

namespace szamolas::testing {

bool isTaskScreen(const Screen& screen) {
    return screen.rowText(6).starts_with(" Kérdésszám:");
}

Pupil::Pupil(TestBackend& backend) : backend_(backend) {
    backend_.whenWaiting([this](const Screen& screen) { look(screen); });
}

Pupil& Pupil::wrongAt(std::set<int> tasks) {
    wrong_ = std::move(tasks);
    return *this;
}

Pupil& Pupil::thinkFor(double seconds) {
    think_ = seconds;
    return *this;
}

Pupil& Pupil::thenKeys(std::vector<std::string> keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return *this;
}

void Pupil::look(const Screen& screen) {
    if (isTaskScreen(screen)) {
        const std::string line = trimmedRow(screen, 13);
        // Without an '=', npos + 1 wraps to 0 and an empty line is recorded.
        taskLines_.push_back(line.substr(0, line.find('=') + 1));
        answerColumns_.push_back(screen.cursorCol() - 2);
        const auto value = solveTaskLine(line);
        // This task is already recorded, so the size is its number, counted from 1.
        const bool wrong = wrong_.contains(static_cast<int>(taskLines_.size()));
        if (think_ > 0) backend_.idle(Seconds{think_});
        double answer = value.value_or(0);
        if (wrong) answer += answer == -1 ? 2 : 1;  // never 0, which would be asked again
        backend_.line(answerText(answer));
        return;
    }
    otherScreens_.push_back(screen);
    if (keys_.empty()) return;
    backend_.keys(keys_.front());
    keys_.pop_front();
}

}  // namespace szamolas::testing
