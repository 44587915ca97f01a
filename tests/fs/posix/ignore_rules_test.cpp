// The walk with git's ignore rules against git itself: generated trees with
// .gitignore files at several levels and an exclude file, each file's verdict
// asked of `git check-ignore`, and the files the walk selects compared with
// those git does not ignore, from the top and from a directory below it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fs/dos/file_spec.h"
#include "fs/test_hooks.h"
#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using path_set = std::set<std::string>;

// Names a tree is made of, and that patterns are made of: so that most
// patterns match something.
const char* const name_pool[] = {"a",     "b",      "ab",    "A",     "x.o", "y.txt", "z.log",
                                 "build", "doc",    "keep",  "lib.c", "b c", "x[1]",  "!x",
                                 "#y",    "deep.o", "Build", "a.b.c", "k2",  "out"};
const char* const piece_pool[] = {
    "*",    "*.o",  "[ab]*",  "[!a]*",         "b*",    "**",    "?",           "a?", "*.*",
    "\\!x", "\\#y", "x\\[1]", "*[[:digit:]]*", "[a-c]", "*.log", "[[:upper:]]*"};

class generator {
public:
    explicit generator(std::uint32_t seed) : random_(seed) {}

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    const char* name() { return name_pool[below(sizeof name_pool / sizeof *name_pool)]; }

    std::string component() {
        if (chance(50)) {
            return name();
        }
        return piece_pool[below(sizeof piece_pool / sizeof *piece_pool)];
    }

    std::string pattern() {
        if (chance(5)) {
            return "# a comment";
        }
        if (chance(3)) {
            return "";
        }
        std::string text = chance(25) ? "!" : "";
        const std::uint32_t anchor = below(10);
        if (anchor == 0) {
            text += "/";
        } else if (anchor == 1) {
            text += "**/";
        }
        text += component();
        for (std::uint32_t n = below(3); n > 0 && chance(40); --n) {
            text += "/" + component();
        }
        if (chance(20)) {
            text += "/";
        }
        if (chance(10)) {
            text += "  ";
        }
        return text;
    }

    std::string rule_file() {
        std::string text;
        for (std::uint32_t n = 1 + below(4); n > 0; --n) {
            text += pattern() + (chance(10) ? "\r\n" : "\n");
        }
        return text;
    }

    // Makes files and directories below `dir` (host path) at `relative` ("" or
    // "d/e/"), noting every file and directory made.
    void tree(const std::string& dir, const std::string& relative, int depth, path_set& files,
              std::vector<std::string>& dirs) {
        std::set<std::string> used;
        for (std::uint32_t n = 1 + below(5); n > 0; --n) {
            const std::string file = name();
            if (used.insert(file).second) {
                test::write_file(dir + "/" + file, "x\n");
                files.insert(relative + file);
            }
        }
        if (chance(60)) {
            test::write_file(dir + "/.gitignore", rule_file());
            files.insert(relative + ".gitignore");
        }
        if (depth >= 3) {
            return;
        }
        for (std::uint32_t n = below(4); n > 0; --n) {
            const std::string sub = name();
            if (used.insert(sub).second) {
                test::make_dir(dir + "/" + sub);
                dirs.push_back(relative + sub);
                tree(dir + "/" + sub, relative + sub + "/", depth + 1, files, dirs);
            }
        }
    }

private:
    std::mt19937 random_;
};

// The files of `files` that git does not ignore.
path_set kept_by_git(const std::string& top, const path_set& files) {
    std::vector<std::string> args = {"git",          "-c",         "core.excludesFile=/dev/null",
                                     "check-ignore", "--no-index", "--"};
    args.insert(args.end(), files.begin(), files.end());
    const test::apply_result asked = test::run_program(args, top, top);
    EXPECT_TRUE(asked.exit_code == 0 || asked.exit_code == 1) << asked.output;
    path_set kept = files;
    std::size_t at = 0;
    while (at < asked.output.size()) {
        // No name of the pool needs git's quoting.
        const std::size_t end = asked.output.find('\n', at);
        kept.erase(asked.output.substr(at, end - at));
        at = end == std::string::npos ? asked.output.size() : end + 1;
    }
    return kept;
}

// What the walk from `start` (a DOS directory) selects with "*", as paths
// relative to the top, whose part above `start` is `prefix`.
path_set walked(const std::string& start, const std::string& prefix) {
    walk_options options;
    options.recurse = true;
    options.git_ignore = true;
    file_list list;
    path_set found;
    if (!expand_file_spec(fs(), start + "*", options, list)) {
        return found;
    }
    for (const file_entry& entry : list.entries) {
        std::string path = prefix + entry.subdir_long + entry.long_name;
        std::replace(path.begin(), path.end(), '\\', '/');
        found.insert(path);
    }
    return found;
}

std::string shown(const path_set& paths) {
    std::string text;
    for (const std::string& p : paths) {
        text += "  " + p + "\n";
    }
    return text;
}

std::string rule_files(const std::string& top, const path_set& files) {
    std::string text;
    for (const std::string& p : files) {
        if (p.size() >= 10 && p.compare(p.size() - 10, 10, ".gitignore") == 0) {
            text += "--- " + p + "\n" + test::read_file(top + "/" + p);
        }
    }
    return text + "--- .git/info/exclude\n" + test::read_file(top + "/.git/info/exclude");
}

TEST(IgnoreRulesPosix, TheWalkKeepsWhatGitKeeps) {
    if (test::run_program({"git", "--version"}, "/", "/").exit_code != 0) {
        GTEST_SKIP() << "git is not installed";
    }
    generator make(20261225);
    for (int round = 0; round < 80; ++round) {
        forget_host_state();
        test::scratch_dir dir;
        const std::string top = dir / "top";
        test::make_dir(top);
        const test::apply_result init =
            test::run_program({"git", "init", "-q", "."}, top, dir.path());
        ASSERT_EQ(init.exit_code, 0) << init.output;
        test::write_file(top + "/.git/info/exclude", make.chance(50) ? make.rule_file() : "");

        path_set files;
        std::vector<std::string> dirs;
        make.tree(top, "", 0, files, dirs);
        const path_set kept = kept_by_git(top, files);
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + rule_files(top, files));
        EXPECT_EQ(walked(test::dos_path(top) + "\\", ""), kept) << "git keeps:\n" << shown(kept);
        if (!dirs.empty()) {
            // From a directory below the top, the rules above it apply too.
            const std::string start = dirs[make.below(static_cast<std::uint32_t>(dirs.size()))];
            path_set below;
            for (const std::string& p : kept) {
                if (p.compare(0, start.size() + 1, start + "/") == 0) {
                    below.insert(p);
                }
            }
            std::string dos_start = test::dos_path(top + "/" + start) + "\\";
            EXPECT_EQ(walked(dos_start, start + "/"), below) << "from " << start;
        }
    }
}

// A .gitignore that is a symbolic link holds no rules, for git and for the walk,
// and ".git" as a file (that of a linked work tree) is never selected.
TEST(IgnoreRulesPosix, ALinkedRuleFileHoldsNoRules) {
    if (test::run_program({"git", "--version"}, "/", "/").exit_code != 0) {
        GTEST_SKIP() << "git is not installed";
    }
    forget_host_state();
    test::scratch_dir dir;
    const std::string top = dir / "top";
    test::make_dir(top);
    ASSERT_EQ(test::run_program({"git", "init", "-q", "."}, top, dir.path()).exit_code, 0);
    test::write_file(dir / "rules", "*.o\n");
    ASSERT_EQ(::symlink("../rules", (top + "/.gitignore").c_str()), 0);
    test::make_dir(top + "/wt");
    test::write_file(top + "/wt/.git", "gitdir: /nowhere\n");
    test::write_file(top + "/wt/.gitignore", "*.c\n");
    for (const char* name : {"a.o", "b.c", "wt/c.o", "wt/d.c"}) {
        test::write_file(top + "/" + name, "x\n");
    }
    const path_set files = {"a.o", "b.c", "wt/c.o", "wt/d.c", "wt/.gitignore"};
    const path_set kept = kept_by_git(top, files);
    EXPECT_EQ(kept, (path_set{"a.o", "b.c", "wt/c.o", "wt/.gitignore"}));
    path_set found = walked(test::dos_path(top) + "\\", "");
    found.erase(".gitignore");  // the link to a file is a file to the walk
    EXPECT_EQ(found, kept);
}

}  // namespace
}  // namespace talvoren
