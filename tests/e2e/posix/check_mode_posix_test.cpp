// The check mode's diffs applied with git apply and patch -p1 from the run's
// directory give exactly what a run without /C writes, in place and into a
// destination, over every line end; the check leaves every file and its date.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren::test {
namespace {

const char library_text[] = "[x:1]\nL1\nL2\n[y:1]\n";

using tree = std::map<std::string, std::string>;  // relative path -> bytes

// Sources of every line-end convention, with and without a last line end, some
// already up to date, one without sections, one with a blank in its name.
tree sources() {
    tree t;
    for (const auto& [name, eol] :
         std::map<std::string, std::string>{{"crlf.c", "\r\n"}, {"lf.c", "\n"}, {"cr.c", "\r"}}) {
        t["src/" + name] =
            "a" + eol + "/* TALV:x. */" + eol + "old" + eol + "/* /TALV:x. */" + eol + "b" + eol;
        t["src/end_" + name] = "/* TALV:x. */" + eol + "old" + eol + "/* /TALV:x. */";
        t["src/same_" + name] =
            "/* TALV:x. */" + eol + "L1" + eol + "L2" + eol + "/* /TALV:x. */" + eol;
    }
    t["src/plain.c"] = "no sections, no last line end";
    t["src/with blank.c"] = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
    return t;
}

void write_tree(const std::string& root, const tree& files) {
    for (const auto& [path, bytes] : files) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            make_dir(root + "/" + path.substr(0, slash));
        }
        write_file(root + "/" + path, bytes);
    }
}

// Every regular file below `root` with its bytes and its last-write time.
struct snapshot {
    std::map<std::string, std::string> bytes;
    std::map<std::string, long long> times;
    bool operator==(const snapshot& other) const {
        return bytes == other.bytes && times == other.times;
    }
};

snapshot take_snapshot(const std::string& root, const std::vector<std::string>& paths) {
    snapshot s;
    for (const std::string& p : paths) {
        const std::string full = root + "/" + p;
        if (!file_exists(full)) {
            continue;
        }
        const file_time t = modified_time_of(full);
        s.bytes[p] = read_file(full);
        s.times[p] = static_cast<long long>(t.seconds) * 1000000000 + t.nanoseconds;
    }
    return s;
}

std::vector<std::string> paths_of(const tree& t, const std::string& under = "") {
    std::vector<std::string> paths;
    for (const auto& entry : t) {
        std::string p = entry.first;
        if (!under.empty()) {
            p = under + p.substr(p.find('/'));
        }
        paths.push_back(p);
    }
    paths.push_back("src/TALVOREN.$$$");
    return paths;
}

// Sets every file's time far back, so that a file dated anew is seen.
void age(const std::string& root, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        if (file_exists(root + "/" + p)) {
            set_modified_time(root + "/" + p, {978307200, 0});
        }
    }
}

class CheckModeRoundTripPosix : public ::testing::TestWithParam<patch_tool> {};

TEST_P(CheckModeRoundTripPosix, InPlaceTheDiffGivesWhatARunWrites) {
    const patch_tool tool = GetParam();
    if (!patch_tool_available(tool)) {
        GTEST_SKIP() << patch_tool_name(tool) << " is not installed";
    }
    scratch_dir scratch;
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    for (const std::string& root : {checked, ran}) {
        write_tree(root, sources());
        write_file(root + "/lib.ini", library_text);
    }
    const std::vector<std::string> paths = paths_of(sources());
    age(checked, paths);
    const snapshot before = take_snapshot(checked, paths);

    const run_result check = run_tool({"src/*.c", "/Llib.ini", "/V1", "/C"}, checked);
    EXPECT_EQ(check.exit_code, 6) << check.out;
    EXPECT_TRUE(take_snapshot(checked, paths) == before) << "the check changed the tree";
    // The progress lines and the summary go to standard error; standard output
    // is the patch alone.
    EXPECT_NE(check.err.find("Processing \"same_lf.c\": completed - 1 substitution(s), "
                             "unchanged\nProcessing"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find("Processing \"plain.c\": completed - 0 substitution(s)\n"
                             "Processing"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find("Processing \"lf.c\": completed - 1 substitution(s)\nProcessing"),
              std::string::npos)
        << check.err;
    EXPECT_EQ(check.err.substr(check.err.rfind('\n', check.err.size() - 2) + 1),
              "check: 7 file(s) would change, 4 up to date, 0 stray tag(s)\n");
    EXPECT_EQ(check.out.find("Processing"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.rfind("--- a/src/cr.c\n+++ b/src/cr.c\n", 0), 0u) << check.out;
    EXPECT_NE(check.out.find("--- a/src/lf.c\n+++ b/src/lf.c\n"), std::string::npos) << check.out;

    const run_result run = run_tool({"src/*.c", "/Llib.ini", "/V1"}, ran);
    ASSERT_EQ(run.exit_code, 0) << run.out;

    // The whole standard output is what a user hands to the tool.
    const apply_result applied = apply_diff(tool, checked, scratch / "check.patch", check.out);
    ASSERT_EQ(applied.exit_code, 0) << applied.output << check.out;
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        ASSERT_EQ(file_exists(checked + "/" + p), file_exists(ran + "/" + p));
        if (file_exists(ran + "/" + p)) {
            EXPECT_EQ(read_file(checked + "/" + p), read_file(ran + "/" + p));
        }
    }
    const run_result again = run_tool({"src/*.c", "/Llib.ini", "/V1", "/C"}, checked);
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(again.out.find("---"), std::string::npos) << again.out;
}

// With a destination the file there is compared: a missing one (also one whose
// new text is empty), an equal one and a different one.
TEST_P(CheckModeRoundTripPosix, IntoADestinationTheDiffGivesWhatARunWrites) {
    const patch_tool tool = GetParam();
    if (!patch_tool_available(tool)) {
        GTEST_SKIP() << patch_tool_name(tool) << " is not installed";
    }
    scratch_dir scratch;
    const std::string checked = scratch / "checked";
    const std::string ran = scratch / "ran";
    tree files = sources();
    files["src/empty.c"] = "";
    for (const std::string& root : {checked, ran}) {
        write_tree(root, files);
        write_file(root + "/lib.ini", library_text);
        make_dir(root + "/out");
        // Up to date, out of date, and a text shorter than the new one.
        write_file(root + "/out/same_lf.c", files["src/same_lf.c"]);
        write_file(root + "/out/lf.c", files["src/lf.c"]);
        write_file(root + "/out/plain.c", "no");
    }
    const std::vector<std::string> outputs = paths_of(files, "out");
    age(checked, outputs);
    const snapshot before = take_snapshot(checked, outputs);

    const run_result check = run_tool({"src/*.c", "/Llib.ini", "/V1", "/C", "/Dout"}, checked);
    EXPECT_EQ(check.exit_code, 6) << check.out;
    EXPECT_TRUE(take_snapshot(checked, outputs) == before) << "the check changed the tree";
    EXPECT_NE(check.err.find("Processing \"same_lf.c\": completed - 1 substitution(s), "
                             "unchanged\n"),
              std::string::npos)
        << check.err;
    EXPECT_NE(check.out.find("--- /dev/null\n+++ b/out/crlf.c\n"), std::string::npos);
    // The new empty file comes last, behind every other diff.
    const std::string empty_block =
        "diff --git a/out/empty.c b/out/empty.c\nnew file mode 100644\n";
    ASSERT_GE(check.out.size(), empty_block.size());
    EXPECT_EQ(check.out.substr(check.out.size() - empty_block.size()), empty_block);

    const run_result run = run_tool({"src/*.c", "/Llib.ini", "/V1", "/Dout"}, ran);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const apply_result applied = apply_diff(tool, checked, scratch / "check.patch", check.out);
    ASSERT_EQ(applied.exit_code, 0) << applied.output << check.out;
    for (const std::string& p : outputs) {
        SCOPED_TRACE(p);
        ASSERT_EQ(file_exists(checked + "/" + p), file_exists(ran + "/" + p));
        if (file_exists(ran + "/" + p)) {
            EXPECT_EQ(read_file(checked + "/" + p), read_file(ran + "/" + p));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CheckModeRoundTripPosix,
                         ::testing::Values(patch_tool::git_apply, patch_tool::patch_p1),
                         [](const ::testing::TestParamInfo<patch_tool>& tool_info) {
                             return tool_info.param == patch_tool::git_apply ? "GitApply"
                                                                             : "PatchP1";
                         });

// Applies `diff`, a check's output in `dir`, with each tool to a copy of f.c and
// compares with what a run without /C writes there.
void expect_diff_gives_what_a_run_writes(const scratch_dir& dir, const std::string& diff) {
    make_dir(dir / "ran");
    write_file(dir / "ran/lib.ini", read_file(dir / "lib.ini"));
    write_file(dir / "ran/f.c", read_file(dir / "f.c"));
    ASSERT_EQ(run_tool({"f.c", "/Llib.ini", "/V1"}, dir / "ran").exit_code, 0);
    for (patch_tool tool : {patch_tool::git_apply, patch_tool::patch_p1}) {
        if (!patch_tool_available(tool)) {
            continue;
        }
        SCOPED_TRACE(patch_tool_name(tool));
        const std::string copy = dir / (tool == patch_tool::git_apply ? "git" : "patch");
        make_dir(copy);
        write_file(copy + "/f.c", read_file(dir / "f.c"));
        const apply_result applied = apply_diff(tool, copy, dir / "check.patch", diff);
        ASSERT_EQ(applied.exit_code, 0) << applied.output;
        EXPECT_EQ(read_file(copy + "/f.c"), read_file(dir / "ran/f.c"));
    }
}

// The diff of the exit-code test's file that is out of date applies as well.
TEST(CheckModePosix, ASingleFilesDiffGivesWhatARunWrites) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "f.c", "/* TALV:x. */\nold\n/* /TALV:x. */\n");
    const run_result r = run_tool({"f.c", "/Llib.ini", "/V1", "/C", "/Q"}, dir.path());
    ASSERT_EQ(r.exit_code, 6) << r.out;
    expect_diff_gives_what_a_run_writes(dir, r.out);
}

}  // namespace
}  // namespace talvoren::test
