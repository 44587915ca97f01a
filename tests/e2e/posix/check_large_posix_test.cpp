// The check mode's diff of files too large to diff whole (their texts together
// pass the whole-text budget): a change near the start, in the middle and near
// the end, other line ends, and a destination file not there yet. Applied with
// git apply and patch -p1, the diff gives what a run writes, and it holds only
// the changes and their context.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[x:1]\nnew body\nsecond line\n[y:1]\n";

// `count` numbered lines of 37 bytes: 130,000 make a file whose two texts
// together pass the budget, 240,000 one that passes it alone.
std::string filler(const std::string& eol, int count = 130000) {
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "filler line %06d of the large file", i);
        text += line + eol;
    }
    return text;
}

std::string section(const std::string& eol, const std::string& body) {
    return "/* TALV:x. */" + eol + body + eol + "/* /TALV:x. */" + eol;
}

struct large_file {
    const char* name;
    std::string text;
};

std::vector<large_file> large_files() {
    const std::string lf = filler("\n");
    const std::string crlf = filler("\r\n");
    return {
        {"early.c", section("\n", "old") + lf},
        {"middle.c", lf.substr(0, lf.size() / 2) + section("\n", "old") + lf.substr(lf.size() / 2)},
        {"late.c", lf + section("\n", "old") + "last line without its end"},
        {"crlf.c", section("\r\n", "old") + crlf + section("\r\n", "old one\r\nold two")},
    };
}

class CheckLargePosix : public ::testing::TestWithParam<patch_tool> {};

TEST_P(CheckLargePosix, StreamedDiffGivesWhatARunWrites) {
    const patch_tool tool = GetParam();
    if (!patch_tool_available(tool)) {
        GTEST_SKIP() << patch_tool_name(tool) << " is not installed";
    }
    scratch_dir scratch;
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    const std::vector<large_file> files = large_files();
    for (const std::string& root : {checked, ran}) {
        make_dir(root);
        make_dir(root + "/src");
        write_file(root + "/lib.ini", library_text);
        for (const large_file& f : files) {
            write_file(root + "/src/" + f.name, f.text);
        }
    }
    const run_result check = run_tool({"src/*.c", "/Llib.ini", "/V1", "/C"}, checked);
    EXPECT_EQ(check.exit_code, 6) << check.out.substr(0, 2000);
    // Only the changes and their context: far less than one file.
    EXPECT_LT(check.out.size(), 4000u) << check.out.substr(0, 2000);
    EXPECT_NE(check.out.find("--- a/src/middle.c\n+++ b/src/middle.c\n@@ -64999,7 +64999,8 @@\n"),
              std::string::npos)
        << check.out;
    const run_result run = run_tool({"src/*.c", "/Llib.ini", "/V1"}, ran);
    ASSERT_EQ(run.exit_code, 0) << run.out;

    const apply_result applied = apply_diff(tool, checked, scratch / "check.patch", check.out);
    ASSERT_EQ(applied.exit_code, 0) << applied.output << check.out;
    for (const large_file& f : files) {
        EXPECT_TRUE(read_file(checked + "/src/" + f.name) == read_file(ran + "/src/" + f.name))
            << f.name;
    }
}

// Into a destination: an output not there yet is made by one hunk; one that
// holds the new text and more lines behind it (the new text being all equal
// prefix, past the budget on its own) loses those lines.
TEST_P(CheckLargePosix, LargeOutputsInADestination) {
    const patch_tool tool = GetParam();
    if (!patch_tool_available(tool)) {
        GTEST_SKIP() << patch_tool_name(tool) << " is not installed";
    }
    scratch_dir scratch;
    make_dir(scratch / "src");
    make_dir(scratch / "out");
    write_file(scratch / "lib.ini", library_text);
    const std::string text = section("\n", "old") + filler("\n", 240000);
    const std::string updated = section("\n", "new body\nsecond line") + filler("\n", 240000);
    write_file(scratch / "src/big.c", text);
    write_file(scratch / "src/longer.c", text);
    write_file(scratch / "out/longer.c", updated + "left over\nlines\n");
    const run_result check =
        run_tool({"src/*.c", "/Llib.ini", "/V1", "/Dout", "/C"}, scratch.path());
    EXPECT_EQ(check.exit_code, 6);
    EXPECT_NE(check.out.find("--- /dev/null\n+++ b/out/big.c\n@@ -0,0 +1,240004 @@\n"),
              std::string::npos)
        << check.out.substr(0, 2000);
    EXPECT_NE(check.out.find("--- a/out/longer.c\n+++ b/out/longer.c\n@@ -240002,5 +240002,3 @@\n"
                             " filler line 239997 of the large file\n"
                             " filler line 239998 of the large file\n"
                             " filler line 239999 of the large file\n"
                             "-left over\n-lines\n"),
              std::string::npos)
        << check.out.substr(check.out.size() > 2000 ? check.out.size() - 2000 : 0);
    make_dir(scratch / "tree");
    make_dir(scratch / "tree/out");
    write_file(scratch / "tree/out/longer.c", updated + "left over\nlines\n");
    const run_result run = run_tool({"src/*.c", "/Llib.ini", "/V1", "/Dout"}, scratch.path());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const apply_result applied =
        apply_diff(tool, scratch / "tree", scratch / "check.patch", check.out);
    ASSERT_EQ(applied.exit_code, 0) << applied.output.substr(0, 2000);
    for (const char* name : {"out/big.c", "out/longer.c"}) {
        EXPECT_TRUE(read_file(scratch / ("tree/" + std::string(name))) == read_file(scratch / name))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CheckLargePosix,
                         ::testing::Values(patch_tool::git_apply, patch_tool::patch_p1),
                         [](const ::testing::TestParamInfo<patch_tool>& tool_info) {
                             return std::string(
                                 tool_info.param == patch_tool::git_apply ? "GitApply" : "PatchP1");
                         });

}  // namespace
}  // namespace talvoren::test
