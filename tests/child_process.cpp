/*
 * Starts programs with posix_spawn and follows their end through pidfds and waitpid. A Streams
 * value says where the child's descriptors go, and spawnChild turns it into file actions carried
 * out in the child before the program starts. runChild and outputOf build on that and return the
 * exit status with the text written, while Child holds a pid and ends the process when it goes out
 * of scope. A poll on a pidfd reports the end but does not reap, so a child of ours still needs a
 * waitpid afterwards. Failing to start a child throws; the path that destructors take does not.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace szamolas::testing {

namespace fs = std::filesystem;

namespace {

// The pointers lead into `strings`, which has to outlive them unchanged. The closing nullptr is
// the end mark that exec expects of argv and envp.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Opens `path` (or /dev/null) as descriptor `fd` of the child.
void openAs(posix_spawn_file_actions_t& actions, int fd, const fs::path& path, int flags) {
    if (path.empty()) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", flags, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), flags, 0644);
    }
}

// A descriptor that becomes readable once the process has ended; -1 when
// it is gone already.
int pidfdOf(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits on a pidfd; true when the process ended within `limit`.
bool endsWithin(int pidfd, std::chrono::milliseconds limit) {
    // Fixed once, so that a signal does not restart the wait: with a limit of 5000 ms, an
    // interruption after 2000 ms leaves 3000 ms for the next poll.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ended{pidfd, POLLIN, 0};
        // A negative timeout would make poll wait for ever, so a deadline already passed becomes
        // 0, a plain look at the state.
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max(left.count(), 0L)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<std::string> inheritedEnvironment(const std::vector<std::string_view>& without) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        bool left = false;
        for (const std::string_view name : without) {
            // The '=' must follow the name directly: "LANG" drops "LANG=C" but keeps
            // "LANGUAGE=hu".
            left = left || (variable.starts_with(name) && variable.size() > name.size() &&
                            variable[name.size()] == '=');
        }
        if (!left) variables.emplace_back(variable);
    }
    return variables;
}

Streams intoFiles(const fs::path& output, const fs::path& errors) {
    Streams streams;
    streams.output = output;
    streams.errors = errors;
    return streams;
}

Streams loggedTo(const fs::path& log) {
    // The empty error path is not used, because errorsToOutput takes precedence over it in
    // spawnChild.
    Streams streams = intoFiles(log, {});
    streams.append = true;
    streams.errorsToOutput = true;
    streams.ownGroup = true;
    return streams;
}

pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const Streams& streams) {
    std::vector<std::string> args = argv, env = environment;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.inputFd, STDIN_FILENO);
    } else {
        openAs(actions, STDIN_FILENO, streams.input, O_RDONLY);
    }
    // Without `append` an existing file is emptied at each start, so a folder used for several
    // runs holds the text of the last one.
    const int writing = O_WRONLY | O_CREAT | (streams.append ? O_APPEND : O_TRUNC);
    if (streams.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.outputFd, STDOUT_FILENO);
    } else {
        openAs(actions, STDOUT_FILENO, streams.output, writing);
    }
    if (streams.errorsToOutput) {
        // The actions run in the order they were added, so descriptor 1 must already be in place
        // here. Both descriptors then share one file offset, and neither stream overwrites the
        // other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        openAs(actions, STDERR_FILENO, streams.errors, writing);
    }
    if (streams.descriptor3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.descriptor3, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (streams.ownGroup) {
        // Group 0 means a new group whose id is the child's own pid; endChild relies on that when
        // it signals -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        // A signal mask is inherited across exec. If the test had SIGTERM blocked, the child would
        // not react to it and would end only by SIGKILL after the grace time.
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    // `argv` needs at least one entry. The two pointer vectors are temporaries that live until
    // this call returns. The error comes back as the result, not in errno.
    const int error = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes,
                                   pointersTo(args).data(), pointersTo(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A child ended by SIGTERM (15) gives 143, one ended by SIGKILL (9) gives 137, as a shell
    // reports them.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int waitForChild(pid_t pid) {
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return exitStatusOf(waitStatus);
}

std::optional<int> waitForChildWithin(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = pidfdOf(pid);
    if (fd < 0) throw std::runtime_error("pidfd_open failed");
    const bool ended = endsWithin(fd, limit);
    ::close(fd);
    if (!ended) {
        ::kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie stays behind; its status of 137 is dropped in
        // favour of the empty result.
        waitForChild(pid);
        return std::nullopt;
    }
    return waitForChild(pid);
}

bool endChild(pid_t pid, int signal, std::chrono::milliseconds grace, bool group) {
    if (pid <= 0) return true;
    // A negative pid makes kill address the whole process group, which exists under this id only
    // if the child was started with ownGroup.
    const pid_t target = group ? -pid : pid;
    const int fd = pidfdOf(pid);
    ::kill(target, signal);
    const bool ended = fd < 0 || endsWithin(fd, grace);
    if (fd >= 0) ::close(fd);
    if (!ended) ::kill(target, SIGKILL);
    // No throw: this runs in destructors.
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // What it started in its group goes with it.
    if (group) ::kill(target, SIGKILL);
    return ended;
}

bool processEnded(pid_t pid) {
    // Signal 0 sends nothing and just checks that the process exists. EPERM, for another user's
    // process, means that it does, so only ESRCH counts as gone.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The program's name stands in parentheses and may contain some itself, hence the search from
    // the back. In "42 (sh) Z 1" the last ')' is at 6 and the state letter at 8.
    const size_t afterName = line.rfind(')');
    return afterName != std::string::npos && afterName + 2 < line.size() &&
           (line[afterName + 2] == 'Z' || line[afterName + 2] == 'X');
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = pidfdOf(pid);
    if (fd < 0) return processEnded(pid);
    // The kernel tells when the whole process has exited, zombie or not.
    const bool ended = endsWithin(fd, limit);
    ::close(fd);
    return ended;
}

Finished runChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const fs::path& dir, const fs::path& input) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    Streams streams = intoFiles(out, err);
    streams.input = input;
    const pid_t pid = spawnChild(argv, environment, streams);
    Finished finished;
    finished.status = waitForChild(pid);
    finished.out = fileText(out);
    finished.err = fileText(err);
    return finished;
}

Finished outputOf(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const fs::path& errors, bool append) {
    int pipeEnds[2];
    // Close-on-exec keeps both original ends out of the started program; the copy that dup2 makes
    // as descriptor 1 does not carry the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Streams streams = intoFiles({}, errors);
    streams.append = append;
    streams.outputFd = pipeEnds[1];
    pid_t pid = -1;
    try {
        pid = spawnChild(argv, environment, streams);
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // As long as the parent held this end open, read would not report the end of the output.
    close(pipeEnds[1]);
    Finished finished;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            finished.out.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    // Comes after the reading: a child that fills the pipe blocks until somebody empties it, so
    // waiting first could hang.
    finished.status = waitForChild(pid);
    finished.err = fileText(errors);
    return finished;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const Streams& streams)
    : pid_(spawnChild(argv, environment, streams)), group_(streams.ownGroup) {}

Child::~Child() {
    stop(SIGTERM);
}

bool Child::stop(int signal, std::chrono::milliseconds grace) {
    if (pid_ <= 0) return true;
    const bool ended = endChild(pid_, signal, grace, group_);
    // Makes a second stop, or the destructor after a stop, do nothing; the reaped pid may by then
    // belong to another process.
    pid_ = -1;
    return ended;
}

TempDir::TempDir(const std::string& what) {
    std::string templ = (fs::temp_directory_path() / (what + "_XXXXXX")).string();
    // mkdtemp writes the chosen letters over the Xs in `templ` itself and creates the folder with
    // mode 0700, so a test that lets other users in must widen it.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

}  // namespace szamolas::testing
