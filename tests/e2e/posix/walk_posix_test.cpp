// /R and /I through the built binary: a tree updated in place and mirrored into
// a destination, relative names in the progress lines, dot directories and
// symbolic links to directories left alone (POSIX), files and directories
// ignored by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char old_text[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char new_text[] = "/* TALV:x. */\nNEW\n/* /TALV:x. */\n";

const std::vector<std::string> walked = {"top.c", "a/f.c", "a/deep/g.c", "b.c/inside.c"};

// tree/top.c, tree/a/f.c, tree/a/deep/g.c, tree/b.c/inside.c (a directory whose
// name matches the pattern), tree/.hidden/h.c, tree/empty/notes.txt and
// tree/link, a link to tree/a; the library beside the tree.
class WalkPosix : public ::testing::Test {
protected:
    WalkPosix() {
        write_file(dir / "lib.ini", "[x:1]\nNEW\n");
        for (const char* sub :
             {"tree", "tree/a", "tree/a/deep", "tree/b.c", "tree/.hidden", "tree/empty", "out"}) {
            make_dir(dir / sub);
        }
        for (const char* name :
             {"top.c", "a/f.c", "a/deep/g.c", "b.c/inside.c", ".hidden/h.c", "empty/notes.txt"}) {
            write_file(in_tree(name), old_text);
        }
        EXPECT_EQ(::symlink("a", in_tree("link").c_str()), 0);
    }

    std::string in_tree(const std::string& name) const { return dir / ("tree/" + name); }

    scratch_dir dir;
};

TEST_F(WalkPosix, InPlace) {
    run_result r = run_tool({"*.c", "/R", "/L../lib.ini", "/V1"}, dir / "tree");
    std::string expected;
    for (const std::string& name : walked) {
        expected += completed(name);
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& name : walked) {
        EXPECT_EQ(read_file(in_tree(name)), new_text) << name;
    }
    EXPECT_EQ(read_file(in_tree(".hidden/h.c")), old_text);
    for (const char* sub : {"", "a/", "a/deep/", "b.c/"}) {
        EXPECT_FALSE(file_exists(in_tree(std::string(sub) + "TALVOREN.$$$"))) << sub;
    }
}

// The tree is mirrored below the destination: the directories that receive a
// file are made, and names are relative to the pattern's directory.
TEST_F(WalkPosix, IntoADestination) {
    run_result r = run_tool({"tree/*.c", "/R", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    std::string expected;
    for (const std::string& name : walked) {
        expected += completed(name);
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string& name : walked) {
        EXPECT_EQ(read_file(dir / ("out/" + name)), new_text) << name;
        EXPECT_EQ(read_file(in_tree(name)), old_text) << name;
    }
    for (const char* absent : {"out/.hidden", "out/link", "out/empty"}) {
        EXPECT_FALSE(file_exists(dir / absent)) << absent;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "out/a/deep").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A destination inside the tree is not walked into: the outputs of the first
    // run are no sources of the second.
    run_result again = run_tool({"*.c", "/R", "/L../lib.ini", "/V1", "/D../out"}, dir / "tree");
    EXPECT_EQ(again.out, expected);
    // Nor one inside the tree, also once it holds the outputs of an earlier run.
    make_dir(in_tree("mirror"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        run_result inside =
            run_tool({"*.c", "/R", "/L../lib.ini", "/V1", "/Dmirror"}, dir / "tree");
        EXPECT_EQ(inside.out, expected);
        EXPECT_EQ(inside.exit_code, 0);
        for (const std::string& name : walked) {
            EXPECT_EQ(read_file(in_tree("mirror/" + name)), new_text) << name;
        }
        EXPECT_FALSE(file_exists(in_tree("mirror/mirror")));
    }
}

TEST_F(WalkPosix, ADirectoryThatCannotBeMadeEndsTheRun) {
    write_file(dir / "out/a", "a file");
    run_result r = run_tool({"tree/*.c", "/R", "/Llib.ini", "/V1", "/Dout"}, dir.path());
    EXPECT_EQ(r.out, completed("top.c") + "TALVOREN: could not create directory \"a\"\n");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(read_file(dir / "out/a"), "a file");
}

// /I skips files and whole directories by long name, case ignored, with and
// without /R; a value that could never match a name is refused.
TEST_F(WalkPosix, IgnorePatterns) {
    write_file(in_tree("app.min.c"), old_text);
    struct ignore_case {
        std::vector<std::string> args;
        std::string out;
        int code;
    };
    const ignore_case cases[] = {
        {{"*.c", "/R", "/IDEEP", "/I*.min.c"},
         completed("top.c") + completed("a/f.c") + completed("b.c/inside.c"),
         0},
        {{"*.c", "/R", "/Ia", "/Ib.c", "/Itop.c", "/Iapp*"},
         "TALVOREN: no files found matching \"*.c\"\n",
         2},
        {{"*.c", "/I*.min.c"}, completed("top.c"), 0},
        {{"*.c", "/Ia/deep"}, "TALVOREN: invalid ignore pattern (a/deep)\n", 1},
        {{"*.c", "/I"}, "TALVOREN: invalid ignore pattern ()\n", 1},
    };
    for (const ignore_case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = c.args;
        args.push_back("/L../lib.ini");
        args.push_back("/V1");
        run_result r = run_tool(args, dir / "tree");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(read_file(in_tree("app.min.c")), old_text);
    }
}

}  // namespace
}  // namespace talvoren::test
