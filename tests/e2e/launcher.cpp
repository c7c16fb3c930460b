// Runs the program in the pane as its parent, so that how it ended is known
// exactly: "signal N" when a signal ended it, "exit N" when it returned N.
// A shell's $? cannot tell death by a signal from exit(128 + N).
//
// Usage: launcher DIR KIB PROGRAM [ARGUMENTS...]; writes DIR/pid and
// DIR/ending. KIB above 0 limits the program's address space, not this one's.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 125;
    const std::string dir = argv[1];
    const long limitKiB = std::stol(argv[2]);
    // The keys that signal the foreground group reach the program, not this.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const pid_t child = fork();
    if (child < 0) return 126;
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        if (limitKiB > 0) {
            const rlim_t bytes = static_cast<rlim_t>(limitKiB) * 1024;
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execv(argv[3], argv + 3);
        _exit(127);
    }
    writeFile(dir + "/pid", std::to_string(child) + "\n");
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 126;
    }
    if (WIFSIGNALED(status)) {
        writeFile(dir + "/ending", "signal " + std::to_string(WTERMSIG(status)) + "\n");
        return 128 + WTERMSIG(status);
    }
    writeFile(dir + "/ending", "exit " + std::to_string(WEXITSTATUS(status)) + "\n");
    return WEXITSTATUS(status);
}
