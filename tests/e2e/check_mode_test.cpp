// The check mode /C through the built binary: nothing on disk changes, the exit
// code tells whether a file would, and the diff it prints, applied with git apply
// or patch -p1 from the run's directory, gives exactly what a run without /C
// writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/patch_tools.h"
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
        struct stat st {};
        EXPECT_EQ(::stat(full.c_str(), &st), 0);
        s.bytes[p] = read_file(full);
        s.times[p] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
    const timespec old_time = {978307200, 0};
    const timespec times[2] = {old_time, old_time};
    for (const std::string& p : paths) {
        if (file_exists(root + "/" + p)) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/" + p).c_str(), times, 0), 0) << p;
        }
    }
}

class CheckModeRoundTrip : public ::testing::TestWithParam<patch_tool> {};

TEST_P(CheckModeRoundTrip, InPlaceTheDiffGivesWhatARunWrites) {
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
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(take_snapshot(checked, paths) == before) << "the check changed the tree";
    EXPECT_NE(check.out.find("Processing \"same_lf.c\": completed - 1 substitution(s), "
                             "unchanged\nProcessing"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Processing \"plain.c\": completed - 0 substitution(s)\n"
                             "Processing"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Processing \"lf.c\": completed - 1 substitution(s)\n--- a/src/lf.c\n"
                             "+++ b/src/lf.c\n"),
              std::string::npos)
        << check.out;

    const run_result run = run_tool({"src/*.c", "/Llib.ini", "/V1"}, ran);
    ASSERT_EQ(run.exit_code, 0) << run.out;

    // The whole output, progress lines and all, is what a user hands to the tool.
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
TEST_P(CheckModeRoundTrip, IntoADestinationTheDiffGivesWhatARunWrites) {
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
    EXPECT_NE(check.out.find("Processing \"same_lf.c\": completed - 1 substitution(s), "
                             "unchanged\n"),
              std::string::npos)
        << check.out;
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

INSTANTIATE_TEST_SUITE_P(Tools, CheckModeRoundTrip,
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

struct exit_case {
    const char* what;
    std::vector<std::string> extra;  // options behind /C
    std::string source;
    int code;
    std::string out;
};

// 0 when nothing would change, 6 when something would, an error's own code
// otherwise; /U beside /C writes nothing either.
TEST(CheckMode, ExitCodes) {
    const std::string up_to_date = "/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n";
    const std::string out_of_date = "/* TALV:x. */\nold\n/* /TALV:x. */\n";
    const std::string diff =
        "--- a/f.c\n+++ b/f.c\n@@ -1,3 +1,4 @@\n /* TALV:x. */\n-old\n+L1\n+L2\n /* /TALV:x. */\n";
    const exit_case cases[] = {
        {"up to date",
         {},
         up_to_date,
         0,
         "Processing \"f.c\": completed - 1 substitution(s), unchanged\n"},
        {"no sections", {}, "text\n", 0, "Processing \"f.c\": completed - 0 substitution(s)\n"},
        {"out of date",
         {},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + diff},
        {"with /U",
         {"/U"},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + diff},
        {"quiet, up to date", {"/Q"}, up_to_date, 0, ""},
        {"quiet, out of date",
         {"/Q"},
         out_of_date,
         6,
         "Processing \"f.c\": completed - 1 substitution(s)\n" + diff},
        {"syntax error",
         {},
         "/* TALV:x. */\nold\n",
         3,
         "Processing \"f.c\": aborted!\nTALVOREN: unexpected end of file processing section for "
         "id \"x\"\n"},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "lib.ini", library_text);
        write_file(dir / "f.c", c.source);
        std::vector<std::string> args = {"f.c", "/Llib.ini", "/V1", "/C"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const run_result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(dir / "f.c"), c.source);
        EXPECT_FALSE(file_exists(dir / "TALVOREN.$$$"));
        if (c.code == 6) {
            expect_diff_gives_what_a_run_writes(dir, r.out);
        }
    }
}

// A destination that is the sources' own directory ends the check as it ends a
// run, before anything is compared.
TEST(CheckMode, DestinationThatIsTheSourceDirectoryIsRefused) {
    scratch_dir dir;
    write_file(dir / "lib.ini", library_text);
    write_file(dir / "f.c", "/* TALV:x. */\nL1\nL2\n/* /TALV:x. */\n");
    const run_result r = run_tool({"f.c", "/Llib.ini", "/V1", "/C", "/D."}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "TALVOREN: could not write file \"f.c\" (source = dest?)\n");
}

}  // namespace
}  // namespace talvoren::test
