// Runs a real program as a child process, its output caught in files.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace szamolas::testing {

struct Finished {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
    std::string err;
};

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Starts `argv` with exactly `environment`, standard input from the file
// `input` or, when `inputFd` is set, that descriptor; standard output and
// error into the two files.
inline pid_t spawnChild(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, const std::string& input,
                        const std::filesystem::path& outFile, const std::filesystem::path& errFile,
                        int inputFd = -1) {
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

inline int waitForChild(pid_t pid) {
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return exitStatusOf(waitStatus);
}

// The child's exit status, or empty when it still runs after `limit`: it is
// then killed, so that a test that finds a hang ends.
inline std::optional<int> waitForChildWithin(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) throw std::runtime_error("pidfd_open failed");
    pollfd ended{fd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, static_cast<int>(limit.count()));
    ::close(fd);
    if (ready <= 0) {
        ::kill(pid, SIGKILL);
        waitForChild(pid);
        return std::nullopt;
    }
    return waitForChild(pid);
}

inline Finished runChild(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         const std::filesystem::path& dir, const std::string& input = "/dev/null") {
    const auto out = dir / "stdout", err = dir / "stderr";
    const pid_t pid = spawnChild(argv, environment, input, out, err);
    Finished finished;
    finished.status = waitForChild(pid);
    finished.out = fileText(out);
    finished.err = fileText(err);
    return finished;
}

// A private folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* what) {
        std::string templ =
            (std::filesystem::temp_directory_path() / (std::string(what) + "_XXXXXX")).string();
        if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace szamolas::testing
