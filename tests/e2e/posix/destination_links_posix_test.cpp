// Nothing a run writes into a destination lands outside it: links and special
// files at the outputs' names and where the mirror directories go, a destination
// reached through a link from inside the tree, and a destination or a directory
// the run made swapped for a link by another user while the run goes on.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/spawn_support.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[x:1]\nnew\n";
const char with_section[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char replaced[] = "/* TALV:x. */\nnew\n/* /TALV:x. */\n";
const char secret[] = "root:$6$SECRETHASH\n";
const uid_t unprivileged = 65534;  // "nobody"

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A directory of someone else's files that no run is meant to touch: one
// private file, whose bytes, mode and inode are kept to be compared.
struct victim_dir {
    explicit victim_dir(const std::string& dir_path, const std::string& file_name = "secret.txt")
        : dir(dir_path), file(dir_path + "/" + file_name) {
        make_dir(dir);
        write_file(file, secret);
        EXPECT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(::lstat(file.c_str(), &before), 0);
        names = names_in(dir);
    }
    // Whether everything is as it was.
    void expect_untouched() const {
        EXPECT_EQ(names_in(dir), names) << dir;
        EXPECT_EQ(read_file(file), secret);
        struct stat now {};
        ASSERT_EQ(::lstat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    bool untouched() const {
        struct stat now {};
        return names_in(dir) == names && read_file(file) == secret &&
               ::lstat(file.c_str(), &now) == 0 && now.st_ino == before.st_ino;
    }

    std::string dir;
    std::string file;
    struct stat before {};
    std::vector<std::string> names;
};

std::string could_not_write(const std::string& name) {
    return "TALVOREN: could not write file \"" + name + "\" (source = dest?)\n";
}

// Whatever stands at an output's name or where a mirror directory must go that
// is no file or directory the run may write is refused before anything is
// written, by a check as by the run, and what a link names is never read,
// written, dated or replaced.
TEST(DestinationLinksPosix, EntriesAtOutputNamesAndMirrorDirectories) {
    struct entry_case {
        const char* what;
        bool below;  // the source is src/sub/a.c (with /R), else src/a.c
        void (*place)(const scratch_dir& d);
        std::string refused;  // the run's one line on stdout
        bool check_too;       // the check ends the same way (else not this test's)
    };
    const entry_case cases[] = {
        {"link at the output's name", false,
         [](const scratch_dir& d) {
             ASSERT_EQ(::symlink("../victim/secret.txt", (d / "out/a.c").c_str()), 0);
         },
         could_not_write("a.c"), true},
        {"dangling link at the output's name", false,
         [](const scratch_dir& d) {
             ASSERT_EQ(::symlink("../victim/new.c", (d / "out/a.c").c_str()), 0);
         },
         could_not_write("a.c"), true},
        {"link to a directory where a mirror directory goes", true,
         [](const scratch_dir& d) {
             ASSERT_EQ(::symlink("../victim", (d / "out/sub").c_str()), 0);
         },
         "TALVOREN: could not create directory \"sub\"\n", true},
        {"file where a mirror directory goes", true,
         [](const scratch_dir& d) { write_file(d / "out/sub", "a file\n"); },
         "TALVOREN: could not create directory \"sub\"\n", true},
        {"fifo at the output's name", false,
         [](const scratch_dir& d) { ASSERT_EQ(::mkfifo((d / "out/a.c").c_str(), 0600), 0); },
         could_not_write("a.c"), false},
        {"directory at the output's name", false,
         [](const scratch_dir& d) { make_dir(d / "out/a.c"); }, could_not_write("a.c"), false},
    };
    const std::vector<std::vector<std::string>> modes = {{}, {"/U"}, {"/C"}, {"/U", "/C"}};
    for (const entry_case& c : cases) {
        for (const std::vector<std::string>& mode : modes) {
            for (bool recurse : {false, true}) {
                const bool check = std::find(mode.begin(), mode.end(), "/C") != mode.end();
                if ((c.below && !recurse) || (check && !c.check_too)) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << c.what << (recurse ? " /R" : "")
                                                << (mode.empty() ? "" : " " + mode[0])
                                                << (mode.size() > 1 ? " " + mode[1] : ""));
                scratch_dir dir;
                make_dir(dir / "src");
                make_dir(dir / "src/sub");
                make_dir(dir / "out");
                write_file(dir / "lib.ini", library_text);
                write_file(dir / (c.below ? "src/sub/a.c" : "src/a.c"), with_section);
                // Someone else's file of the output's name beside the private one.
                make_dir(dir / "victim");
                write_file(dir / "victim/a.c", "theirs\n");
                const victim_dir victim(dir / "victim");
                c.place(dir);
                std::vector<std::string> args = {"*.c", "/L../lib.ini", "/V1", "/D../out"};
                if (recurse) {
                    args.push_back("/R");
                }
                args.insert(args.end(), mode.begin(), mode.end());
                const run_result r = run_tool(args, dir / "src");
                EXPECT_EQ(r.exit_code, 2);
                // A check says it where it says everything but the diff.
                EXPECT_EQ(check ? r.err : r.out, c.refused);
                EXPECT_EQ(check ? r.out : r.err, "");
                EXPECT_EQ((r.out + r.err).find("SECRET"), std::string::npos);
                victim.expect_untouched();
                EXPECT_EQ(read_file(dir / "victim/a.c"), "theirs\n");
                EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{c.below ? "sub" : "a.c"});
            }
        }
    }
}

// A source that is a link is read as the run reads it, and its copy is shown as
// the plain file the run makes, never as a link.
TEST(DestinationLinksPosix, CheckShowsALinkedSourceAsTheCopyARunMakes) {
    scratch_dir dir;
    make_dir(dir / "src");
    make_dir(dir / "out");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "target.c", with_section);
    write_file(dir / "empty.c", "");
    ASSERT_EQ(::symlink("../target.c", (dir / "src/a.c").c_str()), 0);
    ASSERT_EQ(::symlink("../empty.c", (dir / "src/e.c").c_str()), 0);
    const run_result r =
        run_tool({"*.c", "/L../lib.ini", "/V1", "/D../out", "/C", "/Q"}, dir / "src");
    EXPECT_EQ(r.exit_code, 6) << r.out;
    EXPECT_NE(r.out.find("+new\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new file mode 100644\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("120000"), std::string::npos) << r.out;
    EXPECT_TRUE(names_in(dir / "out").empty());
}

// A destination named through a link that leads into the tree is the same
// directory as the tree's own path to it: it is never walked, run after run.
TEST(DestinationLinksPosix, DestinationThroughALinkIntoTheTreeIsNotWalked) {
    scratch_dir dir;
    make_dir(dir / "tree");
    make_dir(dir / "tree/out");
    make_dir(dir / "tree/sub");
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "tree/a.c", with_section);
    write_file(dir / "tree/sub/b.c", with_section);
    ASSERT_EQ(::symlink("tree/out", (dir / "outlink").c_str()), 0);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const run_result r =
            run_tool({"*.c", "/R", "/L../lib.ini", "/V1", "/D../outlink"}, dir / "tree");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, completed("a.c") + completed("sub/b.c"));
    }
    EXPECT_EQ(names_in(dir / "tree/out"), (std::vector<std::string>{"a.c", "sub"}));
    EXPECT_EQ(names_in(dir / "tree/out/sub"), std::vector<std::string>{"b.c"});
    EXPECT_EQ(read_file(dir / "tree/out/a.c"), replaced);
}

// --- another user beside the run ---

// Runs `body` in a child process, as the unprivileged user when the test runs as
// root; its exit code is what `body` returns.
pid_t start_other_user(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged) != 0 ||
                                 ::setuid(unprivileged) != 0)) {
            _exit(125);
        }
        _exit(body());
    }
    return pid;
}

// Gives a directory to the unprivileged user (as root), so that user may
// rename and link in it as its owner.
void hand_over(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), unprivileged, unprivileged), 0) << path;
    }
}

void pause_micros(long micros) {
    timespec t{micros / 1000000, (micros % 1000000) * 1000};
    ::nanosleep(&t, nullptr);
}

// Waits up to two seconds for `ready()`; false when it never came.
bool wait_for(const std::function<bool()>& ready) {
    for (int i = 0; i < 40000; ++i) {
        if (ready()) {
            return true;
        }
        pause_micros(50);
    }
    return false;
}

// Puts a link naming `target` at `path` and the directory that was there at
// `moved`: in one step where the file system exchanges two names, so that no
// moment has nothing at `path`.
bool swap_for_link(const std::string& path, const std::string& target, const std::string& moved) {
#if defined(RENAME_EXCHANGE)
    if (::symlink(target.c_str(), moved.c_str()) != 0) {
        return false;
    }
    if (::renameat2(AT_FDCWD, moved.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    ::unlink(moved.c_str());
#endif
    return ::rename(path.c_str(), moved.c_str()) == 0 &&
           ::symlink(target.c_str(), path.c_str()) == 0;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The destination, or a directory the run made in it, is renamed and a link to
// someone else's directory put in its place once the run has written its first
// output there. Every later output still goes into the directory the run holds,
// wherever it now is, and nothing reaches the directory the link names.
TEST(DestinationLinksPosix, DirectorySwappedForALinkDuringTheRun) {
    struct swap_case {
        const char* what;
        std::vector<std::string> options;
        bool below;           // the sources are in src/sub (with /R)
        bool stale_copies;    // the destination holds an older copy of every file
        const char* swapped;  // below the scratch directory
        const char* link;     // what the link put in its place names
    };
    const swap_case cases[] = {
        {"destination", {}, false, false, "arena/out", "../victim"},
        {"destination, /U over older copies", {"/U"}, false, true, "arena/out", "../victim"},
        {"directory the run made", {"/R"}, true, false, "arena/out/sub", "../../victim"},
        {"directory the run made, /U", {"/R", "/U"}, true, false, "arena/out/sub", "../../victim"},
    };
    constexpr int files = 300;
    constexpr int trials = 6;
    auto file_name = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.c", i);
        return std::string(name);
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        int swapped = 0;
        int escaped = 0;
        for (int trial = 0; trial < trials; ++trial) {
            scratch_dir dir;
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            write_file(dir / "lib.ini", library_text);
            make_dir(dir / "src");
            make_dir(dir / "src/sub");
            make_dir(dir / "arena");
            make_dir(dir / "arena/out");
            const std::string sources = dir / (c.below ? "src/sub/" : "src/");
            const std::string outputs = dir / (c.below ? "arena/out/sub/" : "arena/out/");
            for (int i = 0; i < files; ++i) {
                write_file(sources + file_name(i), with_section);
                if (c.stale_copies) {
                    write_file(outputs + file_name(i), "stale\n");
                }
            }
            hand_over(dir / "arena");
            hand_over(dir / "arena/out");
            // Someone else's files under the outputs' names, one of them private.
            make_dir(dir / "victim");
            for (int i = 0; i < files - 1; ++i) {
                write_file(dir / ("victim/" + file_name(i)), "theirs\n");
            }
            const victim_dir victim(dir / "victim", file_name(files - 1));

            const std::string first = outputs + file_name(0);
            const ino_t first_before = inode_of(first);
            // The directory ends up under this name, the link under its own.
            const std::string moved = dir / (std::string(c.swapped) + ".moved");
            const std::string at = dir / c.swapped;
            const std::string link = c.link;
            const pid_t other = start_other_user([&] {
                if (!wait_for([&] {
                        const ino_t now = inode_of(first);
                        return now != 0 && now != first_before;
                    })) {
                    return 3;
                }
                return swap_for_link(at, link, moved) ? 0 : 4;
            });
            ASSERT_GT(other, 0);
            std::vector<std::string> args = {"*.c", "/L../lib.ini", "/V1", "/D../arena/out", "/Q"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const tool_process tool = start_tool(guard_tool(), args, dir / "src");
            ASSERT_GT(tool, 0);
            const int tool_code = wait_tool(tool);
            const int other_code = wait_tool(other);
            ASSERT_NE(other_code, 4) << "the swap itself failed";
            bool kept = victim.untouched();
            for (int i = 0; kept && i < files - 1; ++i) {
                kept = read_file(dir / ("victim/" + file_name(i))) == "theirs\n";
            }
            if (!kept) {
                ++escaped;
            }
            if (other_code != 0) {
                continue;  // the run was over before the swap
            }
            ++swapped;
            EXPECT_EQ(tool_code, 0);
            EXPECT_TRUE(is_link(at));
            int elsewhere = 0;
            for (int i = 0; i < files; ++i) {
                elsewhere += read_file(moved + "/" + file_name(i)) == replaced ? 0 : 1;
            }
            EXPECT_EQ(elsewhere, 0) << "outputs not in the directory the run held";
        }
        EXPECT_EQ(escaped, 0) << "runs that wrote through the link, of " << trials;
        EXPECT_GT(swapped, 0) << "no run was still going at the swap";
    }
}

// The destination is moved into the tree and a link to it put at its path while
// the run starts and walks the tree: at whatever moment, the directory the run
// writes into is never walked as sources.
TEST(DestinationLinksPosix, DestinationMovedIntoTheTreeDuringTheRun) {
    auto make_tree = [](const scratch_dir& dir) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        write_file(dir / "lib.ini", library_text);
        make_dir(dir / "arena");
        make_dir(dir / "arena/tree");
        make_dir(dir / "arena/out");
        for (int d = 0; d < 20; ++d) {
            const std::string sub = dir / ("arena/tree/d" + std::to_string(d));
            make_dir(sub);
            for (int i = 0; i < 10; ++i) {
                write_file(sub + "/f" + std::to_string(i) + ".c", with_section);
            }
        }
        // An earlier run's copy: walked as a source, it would be copied below itself.
        write_file(dir / "arena/out/a.c", with_section);
        hand_over(dir / "arena");
        hand_over(dir / "arena/tree");
        hand_over(dir / "arena/out");
    };
    const std::vector<std::string> args = {"*.c", "/R", "/L../../lib.ini", "/V1", "/D../out", "/Q"};
    // How long a whole run takes here, to spread the moments of the swap over it.
    long run_micros = 0;
    {
        scratch_dir dir;
        make_tree(dir);
        timespec begin{};
        timespec end{};
        ::clock_gettime(CLOCK_MONOTONIC, &begin);
        ASSERT_EQ(wait_tool(start_tool(guard_tool(), args, dir / "arena/tree")), 0);
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        run_micros = (end.tv_sec - begin.tv_sec) * 1000000L + (end.tv_nsec - begin.tv_nsec) / 1000;
    }
    constexpr int trials = 10;
    int walked = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        scratch_dir dir;
        make_tree(dir);
        const std::string out = dir / "arena/out";
        const std::string inside = dir / "arena/tree/out";
        const long delay = run_micros * trial / trials;
        const pid_t other = start_other_user([&] {
            pause_micros(delay);
            return swap_for_link(out, "tree/out", inside) ? 0 : 4;
        });
        ASSERT_GT(other, 0);
        const tool_process tool = start_tool(guard_tool(), args, dir / "arena/tree");
        ASSERT_GT(tool, 0);
        const int tool_code = wait_tool(tool);
        ASSERT_EQ(wait_tool(other), 0) << "the swap itself failed";
        EXPECT_EQ(tool_code, 0);
        if (file_exists(inside + "/out")) {
            ++walked;
        }
        EXPECT_EQ(read_file(inside + "/d0/f0.c"), replaced);
    }
    EXPECT_EQ(walked, 0) << "runs that walked their own destination, of " << trials;
}

}  // namespace
}  // namespace talvoren::test
