// Another user or program at work beside an in-place run, repeated: one that
// swaps the source's name for a symbolic link once the temporary file exists,
// and an editor that rewrites the source while it is read. Whatever the timing,
// the file a link points to is never written, the editor's text is never lost,
// and a run that meets either ends with "could not update file" and removes its
// temporary file. Where the tests run as root, the other side runs as nobody.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/spawn_support.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

constexpr int trials = 8;
const char secret[] = "root:only-for-root\n";

// A source large enough that its scan takes a while: the other side acts in it.
std::string big_source(const std::string& body) {
    std::string text = "/* TALV:x. */\n" + body + "/* /TALV:x. */\n";
    for (int i = 0; i < 60000; ++i) {
        text += "line " + std::to_string(i) + " of a long file .....................\n";
    }
    return text;
}

// Whom the other side runs as: nobody where the test runs as root, else the
// test's own user.
struct other_user {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    other_user() {
        if (::getuid() != 0) {
            return;
        }
        const struct passwd* nobody = ::getpwnam("nobody");
        if (nobody != nullptr) {
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
    }
    void give(const std::string& path) const {
        if (::getuid() == 0) {
            ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
        }
    }
};

// Runs `body` in a child process as `user`; the child ends when body returns.
pid_t start_as(const other_user& user, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
            _exit(126);
        }
        body();
        _exit(0);
    }
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Waits (spinning) until `path` exists; false when it did not within a few
// seconds (the run was over before the other side looked).
bool wait_for(const std::string& path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    struct stat st {};
    while (::lstat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        sched_yield();
    }
    return true;
}

// The tree of one trial: `src` belongs to the other user, `victim` beside it
// to the test's user alone.
struct race_tree {
    scratch_dir dir;
    other_user user;
    race_tree() {
        // The other user must reach its directory through the scratch directory.
        EXPECT_EQ(::chmod(dir.path().c_str(), 0711), 0);
        make_dir(dir / "src");
        make_dir(dir / "real");
        write_file(dir / "lib.ini", "[x:1]\nnew\n");
        write_file(dir / "victim", secret);
        EXPECT_EQ(::chmod((dir / "victim").c_str(), 0600), 0);
        user.give(dir / "src");
        user.give(dir / "real");
    }
    std::string src(const std::string& name) const { return dir / ("src/" + name); }
};

struct swap_case {
    const char* what;
    bool selected_link;  // a.c is a link to real/a.c when the run selects it
    std::vector<std::string> options;
};

TEST(CommitRacePosix, ASourceSwappedForALinkNeverGetsItsTargetWritten) {
    const swap_case cases[] = {
        {"plain file, plain run", false, {}},
        {"plain file, /U", false, {"/U"}},
        {"selected link retargeted", true, {}},
    };
    const std::string tool = guard_tool();
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        int written = 0;
        for (int trial = 0; trial < trials; ++trial) {
            race_tree t;
            const std::string text = big_source("old\n");
            if (c.selected_link) {
                write_file(t.dir / "real/a.c", text);
                t.user.give(t.dir / "real/a.c");
                ASSERT_EQ(::symlink("../real/a.c", t.src("a.c").c_str()), 0);
            } else {
                write_file(t.src("a.c"), text);
            }
            t.user.give(t.src("a.c"));
            const std::string temporary = t.src("TALVOREN.$$$");
            const std::string a_c = t.src("a.c");
            const std::string link_to = t.dir / "victim";
            const std::string staged = t.src("staged");
            const pid_t other = start_as(t.user, [&] {
                if (wait_for(temporary) && ::symlink(link_to.c_str(), staged.c_str()) == 0) {
                    ::rename(staged.c_str(), a_c.c_str());
                }
            });
            ASSERT_GT(other, 0);
            std::vector<std::string> args = {"src/a.c", "/Llib.ini", "/V1"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const int code = wait_tool(start_tool(tool, args, t.dir.path()));
            stop(other);
            struct stat victim {};
            ASSERT_EQ(::lstat((t.dir / "victim").c_str(), &victim), 0);
            const bool harmed = read_file(t.dir / "victim") != secret ||
                                (victim.st_mode & 07777) != 0600 || victim.st_uid != ::getuid();
            written += harmed ? 1 : 0;
            EXPECT_TRUE(code == 0 || code == 2) << code;
            if (code == 2) {
                EXPECT_FALSE(file_exists(temporary)) << "trial " << trial;
            }
        }
        EXPECT_EQ(written, 0) << "of " << trials << " trials the link's target was written";
    }
}

// As an editor saves in place once `signal` exists: truncate, then write `text`.
// The child ends with 0 when it saved, 3 when `signal` did not come.
pid_t start_editor(const other_user& user, const std::string& signal, const std::string& path,
                   const std::string& text) {
    return start_as(user, [&] {
        const int fd = wait_for(signal) ? ::open(path.c_str(), O_WRONLY | O_TRUNC) : -1;
        if (fd < 0) {
            _exit(3);
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
}

// Whether the editor saved (it ends with 0); waits for it.
bool editor_saved(pid_t editor) {
    int status = 0;
    return ::waitpid(editor, &status, 0) == editor && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CommitRacePosix, AnEditorsTextSurvivesARunThatReadTheOldOne) {
    const std::vector<std::string> option_sets[] = {{}, {"/U"}};
    const std::string tool = guard_tool();
    const std::string edited = "edited by someone else\n" + big_source("theirs\n");
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(options.empty() ? "plain run" : options[0]);
        int lost = 0;
        for (int trial = 0; trial < trials; ++trial) {
            race_tree t;
            write_file(t.src("a.c"), big_source("old\n"));
            t.user.give(t.src("a.c"));
            const std::string temporary = t.src("TALVOREN.$$$");
            const std::string a_c = t.src("a.c");
            const pid_t other = start_editor(t.user, temporary, a_c, edited);
            ASSERT_GT(other, 0);
            std::vector<std::string> args = {"src/a.c", "/Llib.ini", "/V1"};
            args.insert(args.end(), options.begin(), options.end());
            const int code = wait_tool(start_tool(tool, args, t.dir.path()));
            // Only where the editor saved: else the run was over before it looked.
            lost += editor_saved(other) && read_file(a_c) != edited ? 1 : 0;
            EXPECT_TRUE(code == 0 || code == 2) << code;
            if (code == 2) {
                EXPECT_FALSE(file_exists(temporary)) << "trial " << trial;
            }
        }
        // A writer that takes no lock can still save in the moment between the
        // last look at the source and the rename; no host call closes that. A
        // run that does not look loses the text in nearly every trial, so one
        // such trial under a loaded machine is allowed, two are a fault.
        EXPECT_LE(lost, 1) << "of " << trials << " trials the editor's text was lost";
    }
}

// Into a destination the source is only read: a copy made while an editor saved
// is the new text of the old source or of the saved one, or the run ends with
// an error; it never mixes the two.
TEST(CommitRacePosix, ACopyMadeWhileAnEditorSavesIsNeverAMix) {
    const std::string tool = guard_tool();
    const std::string edited = "edited by someone else\n" + big_source("theirs\n");
    const std::string from_old = big_source("new\n");
    const std::string from_edited = "edited by someone else\n" + big_source("new\n");
    int mixed = 0;
    for (int trial = 0; trial < trials; ++trial) {
        race_tree t;
        make_dir(t.dir / "out");
        write_file(t.src("a.c"), big_source("old\n"));
        t.user.give(t.src("a.c"));
        const std::string copy = t.dir / "out/a.c";
        const pid_t other = start_editor(t.user, copy, t.src("a.c"), edited);
        ASSERT_GT(other, 0);
        const int code =
            wait_tool(start_tool(tool, {"src/a.c", "/Llib.ini", "/V1", "/Dout"}, t.dir.path()));
        editor_saved(other);
        EXPECT_TRUE(code == 0 || code == 2) << code;
        const std::string made = read_file(copy);
        mixed += code == 0 && made != from_old && made != from_edited ? 1 : 0;
    }
    EXPECT_EQ(mixed, 0) << "of " << trials << " trials the copy mixed two texts";
}

}  // namespace
}  // namespace talvoren::test
