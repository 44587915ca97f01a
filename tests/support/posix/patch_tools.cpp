/*
 * Applies a diff with the real tools and checks the tree they leave. expect_diff_gives makes a
 * separate tree for each tool that runs here, and apply_diff stores the diff in a file and chooses
 * the command line. run_program then finds the program, forks, runs it in an adjusted environment
 * and returns its exit code and output. A tool that is not available is skipped without a failure,
 * so a host with neither tool checks nothing here.
 */
#include "support/posix/patch_tools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/check_rows.h"
#include "support/test_support.h"

extern char** environ;

namespace talvoren::test {

namespace {

// Works on the text alone: "/a/b/c" gives "/a/b", while "/a" and a path without a slash both give
// "/".
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The program's path: the first executable of that name on the PATH.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` rather than `<` lets an empty last entry count: with "/bin:" the second round starts at
    // 5, the size, and tries ".", since an empty PATH entry means the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// The environment for the tools: the test's own, without what would change how
// they apply a diff (POSIX mode of patch, git's configuration and repository
// discovery), and with git kept off the system and user configuration and off any
// repository above `ceiling`.
std::vector<std::string> tool_environment(const std::string& ceiling) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // rfind with position 0 matches only at the start of the entry. Dropping every inherited
        // GIT_ variable also means that the three added below cannot appear twice.
        if (entry.rfind("POSIXLY_CORRECT=", 0) == 0 || entry.rfind("GIT_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("GIT_CONFIG_NOSYSTEM=1");
    env.push_back("GIT_CONFIG_GLOBAL=/dev/null");
    env.push_back("GIT_CEILING_DIRECTORIES=" + ceiling);
    return env;
}

// The pointers lead into the strings of `texts`, so that vector must outlive the result and stay
// unchanged. execve finds the end of the array by the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

// Both output streams go to one temporary file, so no pipe can fill up while the
// child runs.
apply_result run_program(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& ceiling) {
    apply_result result;
    const std::string program = find_program(args[0]);
    if (program.empty()) {
        result.exit_code = 127;
        result.output = args[0] + ": not found on the PATH";
        return result;
    }
    char out_name[] = "/tmp/talvoren-patch-out-XXXXXX";
    // mkstemp writes the name it chose over the X's, so out_name must be a writable array; the
    // file is read and removed by that name below.
    const int out_fd = mkstemp(out_name);
    if (out_fd < 0) {
        result.output = "cannot create a temporary file";
        return result;
    }
    std::vector<std::string> argv_text(args);
    argv_text[0] = program;
    std::vector<std::string> env_text = tool_environment(ceiling);
    // Everything that allocates is done before the fork, which leaves the child little more than
    // system calls before execve.
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int null_fd = ::open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        // Both descriptors share one file position, so output and errors follow each other in the
        // order written instead of overwriting one another.
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        execve(argv[0], argv.data(), envp.data());
        // _exit, unlike exit, neither flushes the stdio buffers copied from the test program nor
        // runs its exit handlers.
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    // A normal exit with 1 gives 1, an end by SIGKILL (9) gives 128 + 9 = 137, and a failed fork
    // gives -1.
    result.exit_code = pid < 0             ? -1
                       : WIFEXITED(status) ? WEXITSTATUS(status)
                                           : 128 + WTERMSIG(status);
    ::close(out_fd);
    result.output = read_file(out_name);
    unlink(out_name);
    return result;
}

const char* patch_tool_name(patch_tool tool) {
    return tool == patch_tool::git_apply ? "git apply" : "patch -p1";
}

bool patch_tool_available(patch_tool tool) {
    const std::string program = tool == patch_tool::git_apply ? "git" : "patch";
    return run_program({program, "--version"}, "/", "/").exit_code == 0;
}

apply_result apply_diff(patch_tool tool, const std::string& tree_dir, const std::string& patch_path,
                        const std::string& diff) {
    write_file(patch_path, diff);
    // For "/tmp/x/check.patch" the ceiling is "/tmp": git may still look in "/tmp/x" but goes no
    // higher.
    const std::string ceiling = parent_of(parent_of(patch_path));
    if (tool == patch_tool::git_apply) {
        return run_program({"git", "apply", patch_path}, tree_dir, ceiling);
    }
    return run_program(
        {"patch", "-p1", "-f", "--fuzz=0", "--no-backup-if-mismatch", "-i", patch_path}, tree_dir,
        ceiling);
}

void expect_diff_gives(const std::string& diff, const std::function<void(const std::string&)>& make,
                       const file_tree& wanted, const scratch_dir& scratch) {
    for (patch_tool tool : {patch_tool::git_apply, patch_tool::patch_p1}) {
        if (!patch_tool_available(tool)) {
            continue;
        }
        SCOPED_TRACE(patch_tool_name(tool));
        const std::string copy = scratch / (tool == patch_tool::git_apply ? "git" : "patch");
        make(copy);
        const apply_result applied = apply_diff(tool, copy, scratch / "check.patch", diff);
        // EXPECT keeps the loop going, so a failure with one tool does not hide the result of the
        // other.
        EXPECT_EQ(applied.exit_code, 0) << applied.output << diff;
        EXPECT_EQ(read_tree(copy), wanted) << applied.output << diff;
    }
}

}  // namespace talvoren::test
