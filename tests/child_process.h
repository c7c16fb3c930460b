// Real programs as child processes for the tests: started without a shell,
// so that nothing needs quoting, their streams in files or a pipe, waited
// for in the kernel, and ended by their process id. One home for starting,
// waiting, ending and reading back what they wrote.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace szamolas::testing {

// A file's whole text; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// The test's own environment, less the variables named in `without`.
std::vector<std::string> inheritedEnvironment(const std::vector<std::string_view>& without = {});

// Where a child's standard streams go. An empty path is /dev/null.
struct Streams {
    std::filesystem::path input = "/dev/null";
    int inputFd = -1;  // instead of `input`, when set
    std::filesystem::path output;
    std::filesystem::path errors;
    bool append = false;          // the files are added to rather than emptied
    bool errorsToOutput = false;  // standard error goes where standard output does
    int outputFd = -1;            // instead of `output`, when set: the write end of a pipe
    int descriptor3 = -1;         // handed over as descriptor 3, when set
    // A process group of its own, led by the child, so that ending it ends
    // whatever it started; the child also starts with no signal blocked.
    bool ownGroup = false;
};

// Standard output and error into these files, standard input from /dev/null.
Streams intoFiles(const std::filesystem::path& output, const std::filesystem::path& errors);

// A server's, a recorder's or a browser's output, both streams added to one
// log, in a process group of its own.
Streams loggedTo(const std::filesystem::path& log);

// Starts `argv` with exactly `environment`. Throws std::runtime_error when
// it cannot be started.
pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const Streams& streams);

// The exit status of a raw waitpid status, or 128 + the signal.
int exitStatusOf(int waitStatus);

// Waits for a child of ours and reaps it: its exit status, or 128 + the signal.
int waitForChild(pid_t pid);

// The child's exit status, or empty when it still runs after `limit`: it is
// then killed, so that a test that finds a hang ends.
std::optional<int> waitForChildWithin(pid_t pid, std::chrono::milliseconds limit);

// Sends `signal` to a child of ours (to its whole group when `group`), and
// SIGKILL when it has not ended after `grace`; reaped either way. False when
// it had to be killed.
bool endChild(pid_t pid, int signal, std::chrono::milliseconds grace, bool group = false);

// Gone, or a zombie that only waits for its parent to reap it; any process,
// not only a child of ours.
bool processEnded(pid_t pid);

// Waits in the kernel until any process, not only a child of ours, has
// ended as processEnded tells it. False when it still runs after `limit`.
bool waitForEnd(pid_t pid, std::chrono::milliseconds limit);

struct Finished {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
    std::string err;
};

// Runs `argv` to its end with standard input from `input`; its output is
// caught in files of `dir`.
Finished runChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::filesystem::path& dir,
                  const std::filesystem::path& input = "/dev/null");

// Runs `argv` to its end: standard output read back through a pipe,
// standard error into `errors` (added to when `append`).
Finished outputOf(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::filesystem::path& errors, bool append = false);

// A child that is ended (and reaped) by its pid when this goes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const Streams& streams);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Sends `signal` (to the group, when it has its own) and waits for the
    // end; SIGKILL after `grace`. False when it had to be killed.
    bool stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    pid_t pid_ = -1;
    bool group_ = false;
};

// A private folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& what);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace szamolas::testing
