// The messages that the listener's children send it on their channels: a
// session's row of the teacher's table, whole each time, so that every
// report stands on its own; and a teacher's connection asking for the table
// with the key it was given. The listener reads them as it reads anything
// from outside: a session's process might have been taken over, so a
// message is taken only when it is one that the program could have sent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace szamolas {

// Far more than a row takes (a name is at most 64 characters).
inline constexpr size_t kMaxChannelMessage = 4096;

// Where a pupil is in the program. Only the listener says Lost: the
// session's process ended without the pupil ending the program.
enum class PupilState { Title, Questions, Drilling, Evaluation, Ended, Lost };

// "title", "questions", "drilling", "evaluation", "ended", "lost".
std::string_view stateName(PupilState state);

// What the teacher's table shows of one pupil. The counts are the
// program's own numbers, whole but as large as a float can be.
struct PupilProgress {
    std::string name;  // as the record has it: checked, in NFC
    PupilState state = PupilState::Title;
    std::string level;  // "1" to "8" or "Saját"; empty before the first run
    double tasks = 0;   // the run's task count; 0 before the first run
    double task = 0;    // the task posed last; 0 before the run's first
    double right = 0;
    double wrong = 0;
    double elapsed = 0;             // seconds worked, as the run's clock read at the report
    bool ticking = false;           // the clock runs: a task waits for its answer
    std::optional<double> percent;  // the last evaluation's, as its screen shows it
    std::string grade;              // with the percentage, else empty
    double recorded = 0;            // runs handed to the class record

    bool operator==(const PupilProgress&) const = default;
};

// A teacher's connection asks for the table, showing the key it was given.
struct WatchRequest {
    std::string key;
};

using ChannelMessage = std::variant<PupilProgress, WatchRequest>;

std::string encodeProgress(const PupilProgress& progress);
std::string encodeWatch(std::string_view key);

// Empty for anything but the two shapes above with fields that agree with
// each other as the program makes them: a valid name, a known level, whole
// counts, the answers judged so far within the tasks posed, the percentage
// and grade that the evaluation gives for the counts, and so on.
std::optional<ChannelMessage> decodeChannelMessage(std::string_view text);

}  // namespace szamolas
