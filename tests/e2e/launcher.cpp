// Runs the program in the pane as its parent, so that how it ended is known
// exactly: "signal N" when a signal ended it, "exit N" when it returned N.
// A shell's $? cannot tell death by a signal from exit(128 + N).
//
// Usage: launcher DIR PROGRAM [ARGUMENTS...]; writes DIR/pid and DIR/ending.
#include <signal.h>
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
    if (argc < 3) return 125;
    const std::string dir = argv[1];
    // The keys that signal the foreground group reach the program, not this.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const pid_t child = fork();
    if (child < 0) return 126;
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execv(argv[2], argv + 2);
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
