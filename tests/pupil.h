// A scripted pupil for the test console: answers every task screen from what
// it shows, and the other questions from a list of keys.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "test_backend.h"

namespace szamolas::testing {

class Pupil {
public:
    explicit Pupil(TestBackend& backend);

    // Tasks (counted from 1 over the whole program) answered one too high.
    Pupil& wrongAt(std::set<int> tasks);
    // Seconds spent on each task before the answer.
    Pupil& thinkFor(double seconds);
    // Key texts for the screens that are no task, in order ("\r" is Enter).
    Pupil& thenKeys(std::vector<std::string> keys);

    // What the pupil saw, task by task: the task line and the answer column.
    const std::vector<std::string>& taskLines() const { return taskLines_; }
    const std::vector<int>& answerColumns() const { return answerColumns_; }
    // The other screens, each as it stood when the pupil answered it.
    const std::vector<Screen>& otherScreens() const { return otherScreens_; }

private:
    void look(const Screen& screen);

    TestBackend& backend_;
    std::set<int> wrong_;
    double think_ = 0;
    std::deque<std::string> keys_;
    std::vector<std::string> taskLines_;
    std::vector<int> answerColumns_;
    std::vector<Screen> otherScreens_;
};

bool isTaskScreen(const Screen& screen);

}  // namespace szamolas::testing
