// Directories a walk cannot list: one whose path is longer than the host takes,
// or one it may not read, ends the run naming it, instead of leaving the files
// below it out unseen; a current directory too deep to be named says so. Deep
// trees are made and removed by descriptor (no path that long exists as a
// string the host takes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/posix/spawn_support.h"
#include "support/test_support.h"

extern char** environ;

namespace talvoren::test {
namespace {

// Levels of 100-byte names: 45 of them pass PATH_MAX on Linux (4096) by far, and
// few levels keep the walk down quick.
constexpr int deep_levels = 45;
const std::string level(100, 'd');
const char library_text[] = "[x:1]\nnew\n";
const char stale[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";

// A chain of `levels` directories of 100-byte names below `root`, with `file` holding `text` in
// the deepest; returns a descriptor of the deepest (the caller closes it).
int make_chain(const std::string& root, int levels, const std::string& file,
               const std::string& text) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        EXPECT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(fd);
        fd = next;
    }
    EXPECT_GE(fd, 0);
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(out, 0);
    EXPECT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out);
    return fd;
}

// The bytes of `file` in the deepest directory of a chain.
std::string read_at(int dir_fd, const char* file) {
    const int fd = ::openat(dir_fd, file, O_RDONLY);
    std::string text;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return text;
}

// Removes the chain below `root` from the bottom up, every entry by descriptor;
// `file` is the one in the deepest directory.
void remove_chain(const std::string& root, const std::string& file = "a.c") {
    std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0) {
        const int next = ::openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0) {
            break;
        }
        fds.push_back(next);
    }
    for (std::size_t i = fds.size(); i-- > 0;) {
        for (const std::string& name : {file, std::string("TALVOREN.$$$")}) {
            ::unlinkat(fds[i], name.c_str(), 0);
        }
        if (i + 1 < fds.size()) {
            EXPECT_EQ(::unlinkat(fds[i], level.c_str(), AT_REMOVEDIR), 0);
        }
        ::close(fds[i]);
    }
}

// Runs the tool with `args` in the directory open on `cwd_fd`; its exit code and
// standard output.
run_result run_in(int cwd_fd, const std::vector<std::string>& args) {
    run_result result;
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    std::vector<std::string> text{guard_tool()};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (::fchdir(cwd_fd) != 0) {
            _exit(126);
        }
        ::execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The walk reaches a directory whose path is longer than the host takes: the
// check and the run both end with code 2 naming the directory before any file
// is opened, and the stale file below it is left as it is. A chain within the limit is walked
// whole.
TEST(DeepTreePosix, WalkPastThePathLimitEndsTheRunNamingTheDirectory) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "deep");
    make_dir(dir / "shallow");
    const int bottom = make_chain(dir / "deep", deep_levels, "a.c", stale);
    write_file(dir / "deep/top.c", stale);
    ::close(make_chain(dir / "shallow", 30, "a.c", stale));

    for (const char* mode : {"/C", "/Q"}) {
        SCOPED_TRACE(mode);
        const run_result result =
            run_tool({"deep/*.c", "/R", "/Llib.ini", "/V1", mode}, dir.path());
        // A check says everything but its diffs on standard error.
        run_result r = result;
        if (std::string(mode) == "/C") {
            r.out = result.err;
        }
        EXPECT_EQ(r.exit_code, 2) << r.out.substr(0, 300);
        const std::string start = "TALVOREN: could not read directory \"" + level + "/";
        ASSERT_GT(r.out.size(), start.size() + level.size()) << r.out;
        EXPECT_EQ(r.out.compare(0, start.size(), start), 0) << r.out.substr(0, 300);
        EXPECT_EQ(r.out.substr(r.out.size() - 3 - level.size()), "/" + level + "\"\n")
            << r.out.substr(0, 300);
        // The directory named is the first that the host cannot take.
        EXPECT_GT(r.out.size() + dir.path().size(), 4096u);
        EXPECT_LT(r.out.size() + dir.path().size(), 4096u + 2 * level.size());
        // The walk ends before any file is opened.
        EXPECT_EQ(read_at(bottom, "a.c"), stale);
        EXPECT_EQ(read_file(dir / "deep/top.c"), stale);
    }
    std::string shallow_name;
    for (int i = 0; i < 30; ++i) {
        shallow_name += level + "/";
    }
    const run_result r = run_tool({"shallow/*.c", "/R", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, completed(shallow_name + "a.c"));

    // Started inside the deep tree, the tool cannot name its current directory.
    const run_result inside = run_in(bottom, {"*.c", "/L" + (dir / "lib.ini"), "/V1"});
    EXPECT_EQ(inside.exit_code, 2) << inside.out;
    EXPECT_EQ(inside.out, "TALVOREN: could not name the current directory\n");
    EXPECT_EQ(read_at(bottom, "a.c"), stale);
    ::close(bottom);
    remove_chain(dir / "deep");
    remove_chain(dir / "shallow");
}

// A directory the host still takes, holding a file whose path it does not: the
// file is selected, and opening it ends the run naming it.
TEST(DeepTreePosix, FilePastThePathLimitEndsTheRunNamingIt) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "edge");
    const std::size_t base = (dir / "edge").size() + 1;
    ASSERT_LT(base, 3000u);
    // The deepest directory's path ends within 4090 bytes, its file's past 4096.
    const int levels = static_cast<int>((4090 - base) / (level.size() + 1));
    const std::string file = std::string(200, 'f') + ".c";
    ::close(make_chain(dir / "edge", levels, file, stale));
    const run_result r = run_tool({"edge/*.c", "/R", "/Llib.ini", "/V1"}, dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.out.substr(0, 300);
    const std::string start = "TALVOREN: could not open file \"" + level + "/";
    ASSERT_GT(r.out.size(), start.size() + file.size()) << r.out;
    EXPECT_EQ(r.out.compare(0, start.size(), start), 0) << r.out.substr(0, 300);
    EXPECT_EQ(r.out.substr(r.out.size() - file.size() - 3), "/" + file + "\"\n");
    remove_chain(dir / "edge", file);
}

// A directory without read permission cannot be listed: the check and the run
// end naming it, before any file is opened; ignored with /I, it is not entered
// and the run goes on. (Root reads every directory: there the run enters it.)
TEST(DeepTreePosix, UnreadableDirectoryEndsTheRun) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    make_dir(dir / "src");
    make_dir(dir / "src/locked");
    write_file(dir / "src/a.c", stale);
    write_file(dir / "src/locked/b.c", stale);
    ASSERT_EQ(::chmod((dir / "src/locked").c_str(), 0), 0);
    const bool root = ::geteuid() == 0;
    for (const char* mode : {"/C", "/Q"}) {
        SCOPED_TRACE(mode);
        const run_result r = run_tool({"src/*.c", "/R", "/Llib.ini", "/V1", mode}, dir.path());
        if (root) {
            EXPECT_EQ(r.exit_code, mode[1] == 'C' ? 6 : 0) << r.out;
            continue;
        }
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(std::string(mode) == "/C" ? r.err : r.out,
                  "TALVOREN: could not read directory \"locked\"\n");
        EXPECT_EQ(read_file(dir / "src/a.c"), stale);
    }
    if (!root) {
        const run_result r =
            run_tool({"src/*.c", "/R", "/Ilocked", "/Llib.ini", "/V1"}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, completed("a.c"));
    }
    ASSERT_EQ(::chmod((dir / "src/locked").c_str(), 0755), 0);
}

}  // namespace
}  // namespace talvoren::test
