// /R with the check and with writing only what changed: a check of a whole tree
// creates nothing and its diff, applied in the directory the run was started in,
// gives what a run writes; /U /R /D leaves an up-to-date mirror as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[x:1]\nNEW\n";
const char old_text[] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
const char new_text[] = "/* TALV:x. */\nNEW\n/* /TALV:x. */\n";
const std::vector<std::string> sources = {"top.c", "a/f.c", "a/deep/g.c", "b/h.c"};

// A tree below `root`: the library, the sources (b/h.c already up to date) and
// a hidden directory that no walk enters.
void make_tree(const std::string& root) {
    for (const char* sub : {"", "/tree", "/tree/a", "/tree/a/deep", "/tree/b", "/tree/.git"}) {
        make_dir(root + sub);
    }
    write_file(root + "/lib.ini", library_text);
    for (const std::string& name : sources) {
        write_file(root + "/tree/" + name, name == "b/h.c" ? new_text : old_text);
    }
    write_file(root + "/tree/.git/x.c", old_text);
}

std::int64_t modified_ns(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class WalkCheckPosix : public ::testing::TestWithParam<bool> {};

// In place (false) or into a destination whose directories do not exist yet
// (true): the check makes none of them, and the diff makes the files a run makes.
TEST_P(WalkCheckPosix, TheDiffOfATreeGivesWhatARunWrites) {
    const bool into_destination = GetParam();
    scratch_dir scratch;
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    make_tree(checked);
    make_tree(ran);
    std::vector<std::string> args = {"tree/*.c", "/R", "/Llib.ini", "/V1"};
    if (into_destination) {
        make_dir(checked + "/out");
        make_dir(ran + "/out");
        args.push_back("/Dout");
    }
    std::vector<std::string> check_args = args;
    check_args.push_back("/C");
    const run_result check = run_tool(check_args, checked);
    EXPECT_EQ(check.exit_code, 6) << check.out;
    const std::string root = into_destination ? "out/" : "tree/";
    EXPECT_NE(check.err.find("Processing \"a/deep/g.c\": completed - 1 substitution(s)\n"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.out.find(
                  std::string(into_destination ? "--- /dev/null\n" : "--- a/tree/a/deep/g.c\n") +
                  "+++ b/" + root + "a/deep/g.c\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find(".git"), std::string::npos) << check.out;
    EXPECT_EQ(check.err.find(".git"), std::string::npos) << check.err;
    if (into_destination) {
        EXPECT_FALSE(file_exists(checked + "/out/a")) << "the check made a directory";
    } else {
        EXPECT_EQ(read_file(checked + "/tree/a/f.c"), old_text);
    }
    ASSERT_EQ(run_tool(args, ran).exit_code, 0);

    for (patch_tool tool : {patch_tool::git_apply, patch_tool::patch_p1}) {
        if (!patch_tool_available(tool)) {
            continue;
        }
        SCOPED_TRACE(patch_tool_name(tool));
        const std::string copy = scratch / (tool == patch_tool::git_apply ? "git" : "patch");
        make_tree(copy);
        if (into_destination) {
            make_dir(copy + "/out");
        }
        const apply_result applied = apply_diff(tool, copy, scratch / "check.patch", check.out);
        ASSERT_EQ(applied.exit_code, 0) << applied.output << check.out;
        for (const std::string& name : sources) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_file(copy + "/" + root + name), read_file(ran + "/" + root + name));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, WalkCheckPosix, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& place) {
                             return place.param ? std::string("IntoADestination")
                                                : std::string("InPlace");
                         });

// A mirror that is up to date is left as it is, date included; a source that
// changed is written again, in its own directory of the mirror.
TEST(WalkChangedOnlyPosix, AnUpToDateMirrorIsLeftAsItIs) {
    scratch_dir scratch;
    make_tree(scratch.path());
    make_dir(scratch / "out");
    const std::vector<std::string> args = {"tree/*.c", "/R", "/U", "/Llib.ini", "/V1", "/Dout"};
    const run_result first = run_tool(args, scratch.path());
    ASSERT_EQ(first.exit_code, 0) << first.out;
    for (const std::string& name : sources) {
        EXPECT_EQ(read_file(scratch / ("out/" + name)), new_text) << name;
    }
    const std::int64_t deep_time = modified_ns(scratch / "out/a/deep/g.c");

    write_file(scratch / "tree/a/f.c", "changed\n" + std::string(old_text));
    const run_result second = run_tool(args, scratch.path());
    EXPECT_EQ(second.exit_code, 0) << second.out;
    EXPECT_EQ(second.out,
              "Processing \"top.c\": completed - 1 substitution(s), unchanged\n"
              "Processing \"a/f.c\": completed - 1 substitution(s)\n"
              "Processing \"a/deep/g.c\": completed - 1 substitution(s), unchanged\n"
              "Processing \"b/h.c\": completed - 1 substitution(s), unchanged\n");
    EXPECT_EQ(modified_ns(scratch / "out/a/deep/g.c"), deep_time);
    EXPECT_EQ(read_file(scratch / "out/a/f.c"), "changed\n" + std::string(new_text));
    EXPECT_FALSE(file_exists(scratch / "out/a/TALVOREN.$$$"));
}

}  // namespace
}  // namespace talvoren::test
