/*
 * Starts a program with fork and execve and returns at once with its process id, which the caller
 * uses to kill it or wait for it. A killed process still has to go through wait_tool, because an
 * ended child keeps its process entry until its parent collects it.
 */
#include "support/spawn_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace talvoren::test {

std::string guard_tool() {
    const char* other = std::getenv("TALVOREN_GUARD_TOOL");
    // A variable that is set but empty counts as not set.
    return other != nullptr && *other != '\0' ? other : TALVOREN_BINARY;
}

tool_process start_tool(const std::string& tool, const std::vector<std::string>& args,
                        const std::string& cwd) {
    std::vector<std::string> text;
    text.push_back(tool);
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        const int null_out = ::open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0 || ::chdir(cwd.c_str()) != 0)
            _exit(126);
        ::dup2(null_in, 0);
        ::dup2(null_out, 1);
        ::dup2(null_out, 2);
        ::execve(argv[0], argv.data(), environ);
        // The caller already has a process id by now, so a failure in the child shows only as exit
        // code 126 or 127 from wait_tool.
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

// `process` must not be 0, as kill would then signal the caller's whole process group, the tests
// included.
void kill_tool(tool_process process) { ::kill(static_cast<pid_t>(process), SIGKILL); }

int wait_tool(tool_process process) {
    const pid_t pid = static_cast<pid_t>(process);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled during the wait interrupts it without the child having ended, so the
        // wait is repeated.
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace talvoren::test
