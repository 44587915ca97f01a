// Diffs applied by the tools users apply them with give exactly the new texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diff/unified_diff.h"
#include "support/posix/patch_tools.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using namespace std::string_literals;
using test::patch_tool;

struct file_case {
    std::string path;  // relative to the tree
    std::string old_text;
    std::string new_text;
    bool old_missing = false;
    std::size_t work_budget = 0;  // 0: the default
    bool expect_shortest = true;
    std::size_t search_cost = 0;  // 0: the default
};

// Lines with `ending` after each, "line <i> ..." so that most lines differ.
std::string lines(int count, const std::string& ending, const std::string& tag = "") {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + tag + ending;
    return text;
}

// `text` split after LF with every `every`-th line replaced and a line inserted
// after every `every`+1-th.
std::string scattered(const std::string& text, int every) {
    std::string out;
    int n = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        ++n;
        out += n % every == 0 ? "changed " + std::to_string(n) + "\n"
                              : text.substr(start, end - start);
        if (n % (every + 1) == 0)
            out += "inserted\r\n";
        start = end;
    }
    return out;
}

// A random text from a small pool of lines (blank, CR LF, CR inside, NUL, high
// bytes), maybe without a final LF, and a random edit of it.
std::string random_text(std::mt19937& rng, int max_lines) {
    static const std::vector<std::string> pool = {
        "\n", "a\n", "b\n", "a\r\n", "\r\n", "c\rd\n", "x\0y\n"s, "\xff\xfe\n", "  }\n", "end\n"};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, max_lines)(rng);
    for (int i = 0; i < count; ++i)
        text += pool[rng() % pool.size()];
    if (!text.empty() && rng() % 3 == 0)
        text.pop_back();
    return text;
}

std::string random_edit(std::mt19937& rng, const std::string& text) {
    std::mt19937 local(rng());
    std::string edited;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const auto roll = local() % 10;
        if (roll == 0) {
            // dropped
        } else if (roll == 1) {
            edited += random_text(local, 3);
        } else {
            edited += text.substr(start, end - start);
        }
        start = end;
    }
    if (local() % 4 == 0)
        edited += random_text(local, 2);
    return edited;
}

std::vector<file_case> line_end_cases() {
    std::vector<file_case> cases = {
        {"lf.txt", lines(20, "\n"), scattered(lines(20, "\n"), 7)},
        {"crlf.txt", lines(20, "\r\n"), scattered(lines(20, "\r\n"), 5)},
        {"cr.txt", lines(20, "\r"), lines(20, "\r", "!")},
        {"cr-to-lf.txt", lines(5, "\r"), lines(5, "\n")},
        {"crlf-to-lf.txt", lines(5, "\r\n"), lines(5, "\n")},
        {"mixed.txt", "a\r\nb\nc\rd\r\ne\n", "a\r\nb\r\nc\rd\r\ne\nf"},
        {"no-final-lf.txt", "a\nb\nc", "a\nB\nc"},
        {"final-lf-added.txt", "a\nb", "a\nb\n"},
        {"final-lf-removed.txt", "a\nb\n", "a\nb"},
        {"becomes-empty.txt", "a\r\nb\r\n", ""},
        {"was-empty.txt", "", "a\nb"},
        {"nul.bin", "a\0b\nc\0\nz"s, "a\0b\nC\0\nz\0"s},
        {"high-bytes.txt", "\xe4\xf6\xfc\n\xc3\xa4\n", "\xe4\xf6\n\xc3\xa4\n"},
        {"blank-lines.txt", "\n\n\n\n\nx\n\n\n\n\n", "\n\n\n\n\n\n\n\n\n"},
        {"long-scattered.c", lines(5000, "\n"), scattered(lines(5000, "\n"), 97)},
        {"with space.txt", "a\n", "b\n"},
        {"ends in a blank.txt ", "a\n", "b\n"},
        {"dir ends in a blank /x.txt", "a\n", "b\n"},
        {"new ends in a blank ", "", "b\n", true},
        {"q\"uote.txt", "a\n", "b\n"},
        {"sub/dir/nested.h", lines(10, "\r\n"), scattered(lines(10, "\r\n"), 3)},
        {"created.txt", "", lines(3, "\r\n"), true},
        {"newdir/created.txt", "", "x", true},
        {"created-empty.txt", "", "", true},
        {"created empty.txt", "", "", true},
        // A spent budget replaces what is left whole: still exact.
        {"fallback-all.txt", lines(300, "\n"), scattered(lines(300, "\n"), 4), false, 1, false},
        {"fallback-partway.txt", lines(3000, "\r\n"), scattered(lines(3000, "\r\n"), 40), false,
         20000, false},
        {"cut-searches.txt", lines(2000, "\n"), scattered(lines(2000, "\n"), 9), false, 0, false,
         3},
        {"fallback-different.txt", lines(2000, "\n", "a"), lines(1500, "\n", "b"), false, 1000,
         false},
    };
    std::mt19937 rng(12345);
    for (int i = 0; i < 60; ++i) {
        const std::string old_text = random_text(rng, 40);
        cases.push_back(
            {"random/" + std::to_string(i) + ".txt", old_text, random_edit(rng, old_text)});
    }
    return cases;
}

// Writes the old texts under `tree`, creating directories as needed.
void write_tree(const std::string& tree, const std::vector<file_case>& cases) {
    for (const file_case& c : cases) {
        if (c.old_missing)
            continue;
        const std::string path = tree + "/" + c.path;
        test::make_dir(path.substr(0, path.find_last_of('/')));
        test::write_file(path, c.old_text);
    }
}

// The diffs of all files one after the other, each after a progress line, and the
// blocks of new empty files at the end, as the check mode prints them.
std::string combined_diff(const std::vector<file_case>& cases) {
    std::string out, trailer;
    for (const file_case& c : cases) {
        const diff_names names = diff_names_for(c.path);
        out += "Processing \"" + c.path + "\": completed - 1 substitution(s)\n";
        diff_options options;
        options.work_budget = c.work_budget;
        options.search_cost = c.search_cost;
        options.trailer = &trailer;
        const diff_outcome outcome = append_unified_diff(
            {names.old_name, names.new_name, c.old_text, c.new_text, c.old_missing}, out, options);
        EXPECT_EQ(outcome.differ, c.old_missing || c.old_text != c.new_text) << c.path;
        EXPECT_EQ(outcome.shortest, c.expect_shortest) << c.path;
    }
    return out + trailer;
}

class RoundTripPosix : public ::testing::TestWithParam<patch_tool> {};

TEST_P(RoundTripPosix, ToolGivesTheNewTexts) {
    const patch_tool tool = GetParam();
    if (!test::patch_tool_available(tool)) {
        GTEST_SKIP() << test::patch_tool_name(tool) << " is not installed";
    }
    const std::vector<file_case> cases = line_end_cases();
    test::scratch_dir scratch;
    const std::string tree = scratch / "tree";
    test::make_dir(tree);
    write_tree(tree, cases);
    const test::apply_result applied =
        test::apply_diff(tool, tree, scratch / "all.patch", combined_diff(cases));
    ASSERT_EQ(applied.exit_code, 0) << applied.output;
    for (const file_case& c : cases) {
        const std::string path = tree + "/" + c.path;
        ASSERT_TRUE(test::file_exists(path)) << c.path;
        EXPECT_EQ(test::read_file(path), c.new_text) << c.path;
    }
}

// Plain headers name paths from the current directory for git apply too, also in
// a subdirectory of a repository (where "diff --git" paths would start at the top).
TEST(RoundTripInRepositoryPosix, GitApplyFromSubdirectory) {
    if (!test::patch_tool_available(patch_tool::git_apply)) {
        GTEST_SKIP() << "git is not installed";
    }
    test::scratch_dir scratch;
    const std::string tree = scratch / "repo/sub";
    test::make_dir(tree);
    ASSERT_EQ(test::run_program({"git", "init", "-q"}, scratch / "repo", scratch.path()).exit_code,
              0);
    EXPECT_EQ(test::run_program({"git", "rev-parse", "--show-prefix"}, tree, scratch.path()).output,
              "sub/\n");
    const std::vector<file_case> cases = {
        {"x.txt", "a\r\nb\r\n", "a\r\nc\r\n"},
        {"deeper/y.txt", "1\n2\n", "1\n"},
        {"z.txt", "", "new\n", true},
    };
    write_tree(tree, cases);
    const test::apply_result applied =
        test::apply_diff(patch_tool::git_apply, tree, scratch / "all.patch", combined_diff(cases));
    ASSERT_EQ(applied.exit_code, 0) << applied.output;
    for (const file_case& c : cases) {
        EXPECT_EQ(test::read_file(tree + "/" + c.path), c.new_text) << c.path;
    }
    EXPECT_FALSE(test::file_exists(scratch / "repo/z.txt"));
}

INSTANTIATE_TEST_SUITE_P(Tools, RoundTripPosix,
                         ::testing::Values(patch_tool::git_apply, patch_tool::patch_p1),
                         [](const ::testing::TestParamInfo<patch_tool>& tool_info) {
                             return tool_info.param == patch_tool::git_apply ? "GitApply" : "Patch";
                         });

}  // namespace
}  // namespace talvoren
