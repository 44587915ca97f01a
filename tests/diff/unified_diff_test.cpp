#include "diff/unified_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoren {
namespace {

using namespace std::string_literals;

// Lines "1\n" to "count\n", with line `changed[k]` replaced by "x<number>\n".
std::string numbered(int count, const std::vector<int>& changed = {}) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        bool is_changed = false;
        for (int c : changed)
            is_changed = is_changed || c == i;
        text += (is_changed ? "x" : "") + std::to_string(i) + "\n";
    }
    return text;
}

std::string diff_of(const diff_file& file, bool* differ = nullptr) {
    std::string out;
    const diff_outcome outcome = append_unified_diff(file, out);
    if (differ)
        *differ = outcome.differ;
    return out;
}

struct exact_case {
    const char* name;
    std::string old_text;
    std::string new_text;
    bool old_missing;
    std::string expected;  // after the two header lines for "a/f" and "b/f"
};

const std::string headers = "--- a/f\n+++ b/f\n";
const std::string no_lf = "\\ No newline at end of file\n";

TEST(UnifiedDiff, ExactOutput) {
    const std::vector<exact_case> cases = {
        {"one line in the middle", numbered(10), numbered(10, {5}), false,
         headers + "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+x5\n 6\n 7\n 8\n"},
        {"first and last lines", numbered(3), numbered(3, {1, 3}), false,
         headers + "@@ -1,3 +1,3 @@\n-1\n+x1\n 2\n-3\n+x3\n"},
        {"insertion", numbered(6), "1\n2\n3\nnew\n4\n5\n6\n", false,
         headers + "@@ -1,6 +1,7 @@\n 1\n 2\n 3\n+new\n 4\n 5\n 6\n"},
        {"deletion of one line", numbered(8), "1\n2\n3\n4\n6\n7\n8\n", false,
         headers + "@@ -2,7 +2,6 @@\n 2\n 3\n 4\n-5\n 6\n 7\n 8\n"},
        {"gap of six lines shares one hunk", numbered(12), numbered(12, {1, 8}), false,
         headers + "@@ -1,11 +1,11 @@\n-1\n+x1\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+x8\n 9\n 10\n 11\n"},
        {"gap of seven lines makes two hunks", numbered(13), numbered(13, {1, 9}), false,
         headers + "@@ -1,4 +1,4 @@\n-1\n+x1\n 2\n 3\n 4\n" +
             "@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+x9\n 10\n 11\n 12\n"},
        {"empty old file", "", "a\nb\n", false, headers + "@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"empty new file", "a\nb\n", "", false, headers + "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"one line to none", "a\n", "", false, headers + "@@ -1 +0,0 @@\n-a\n"},
        {"missing file", "", "a\n", true, "--- /dev/null\n+++ b/f\n@@ -0,0 +1 @@\n+a\n"},
        {"missing file, old text ignored", "junk\n", "a\n", true,
         "--- /dev/null\n+++ b/f\n@@ -0,0 +1 @@\n+a\n"},
        {"missing file becomes empty", "", "", true, "diff --git a/f b/f\nnew file mode 100644\n"},
        {"changed last line without LF", "a\nb", "a\nc", false,
         headers + "@@ -1,2 +1,2 @@\n a\n-b\n" + no_lf + "+c\n" + no_lf},
        {"LF added at the end", "a\nb", "a\nb\n", false,
         headers + "@@ -1,2 +1,2 @@\n a\n-b\n" + no_lf + "+b\n"},
        {"LF taken off the end", "a\nb\n", "a\nb", false,
         headers + "@@ -1,2 +1,2 @@\n a\n-b\n+b\n" + no_lf},
        {"context line without LF", "a\nb\nc", "x\nb\nc", false,
         headers + "@@ -1,3 +1,3 @@\n-a\n+x\n b\n c\n" + no_lf},
        {"CR line ends are one line", "a\rb\r", "a\rc\r", false,
         headers + "@@ -1 +1 @@\n-a\rb\r\n" + no_lf + "+a\rc\r\n" + no_lf},
        {"CR LF lines keep their CR", "a\r\nb\r\n", "a\r\nc\r\n", false,
         headers + "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
        {"CR LF to LF", "a\r\nb\r\n", "a\nb\n", false,
         headers + "@@ -1,2 +1,2 @@\n-a\r\n-b\r\n+a\n+b\n"},
        {"blank lines", "\n\n\n", "\n\nx\n\n", false, headers + "@@ -1,3 +1,4 @@\n \n \n+x\n \n"},
        {"NUL and high bytes pass through", "a\0b\n\xff\xfe\n"s, "a\0c\n\xff\xfe\n"s, false,
         headers + "@@ -1,2 +1,2 @@\n-a\0b\n+a\0c\n \xff\xfe\n"s},
    };
    for (const exact_case& c : cases) {
        const diff_file file{"a/f", "b/f", c.old_text, c.new_text, c.old_missing};
        bool differ = false;
        EXPECT_EQ(diff_of(file, &differ), c.expected) << c.name;
        EXPECT_TRUE(differ) << c.name;
    }
}

TEST(UnifiedDiff, EqualTextsGiveNothing) {
    for (const std::string& text : {""s, "a\n"s, "a\r\nb"s, numbered(100)}) {
        std::string out = "kept";
        const diff_outcome outcome = append_unified_diff({"a/f", "b/f", text, text, false}, out);
        EXPECT_FALSE(outcome.differ);
        EXPECT_EQ(out, "kept");
    }
}

TEST(UnifiedDiff, AppendsToWhatIsThere) {
    std::string out = "before\n";
    append_unified_diff({"a/f", "b/f", "a\n", "b\n", false}, out);
    EXPECT_EQ(out, "before\n" + headers + "@@ -1 +1 @@\n-a\n+b\n");
}

TEST(UnifiedDiff, NewEmptyFileGoesToTheTrailer) {
    std::string out, trailer = "earlier\n";
    diff_options options;
    options.trailer = &trailer;
    EXPECT_TRUE(append_unified_diff({"a/e", "b/e", "", "", true}, out, options).differ);
    EXPECT_TRUE(append_unified_diff({"a/f", "b/f", "", "x\n", true}, out, options).differ);
    EXPECT_EQ(out, "--- /dev/null\n+++ b/f\n@@ -0,0 +1 @@\n+x\n");
    EXPECT_EQ(trailer, "earlier\ndiff --git a/e b/e\nnew file mode 100644\n");
}

TEST(UnifiedDiff, HeaderNames) {
    struct name_case {
        std::string path;
        std::string old_header;  // the "---" line
    };
    const std::vector<name_case> cases = {
        {"src/x.c", "--- a/src/x.c\n"},
        {"my file.txt", "--- a/my file.txt\t\n"},
        {"x.c ", "--- \"a/x.c \"\n"},  // a tab behind it would not keep the blank
        {"dir /x.c", "--- a/dir /x.c\t\n"},
        {"q\"uote", "--- \"a/q\\\"uote\"\n"},
        {"back\\slash", "--- a/back/slash\n"},  // a DOS separator
        {"tab\there", "--- \"a/tab\\there\"\n"},
        {"line\nbreak", "--- \"a/line\\nbreak\"\n"},
        {"ctl\x01 x", "--- \"a/ctl\\001 x\"\n"},
        {"\xc3\xbc.txt", "--- a/\xc3\xbc.txt\n"},
    };
    for (const name_case& c : cases) {
        const diff_names names = diff_names_for(c.path);
        const std::string out = diff_of({names.old_name, names.new_name, "a\n", "b\n", false});
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.old_header) << c.path;
        std::string new_header = c.old_header;
        new_header.replace(0, 3, "+++");
        new_header.replace(new_header.find("a/"), 2, "b/");
        EXPECT_EQ(out.substr(out.find('\n') + 1, new_header.size()), new_header) << c.path;
    }
    // The extended header of a new empty file quotes a name with a blank.
    EXPECT_EQ(diff_of({"a/my file", "b/my file", "", "", true}),
              "diff --git \"a/my file\" \"b/my file\"\nnew file mode 100644\n");
}

}  // namespace
}  // namespace talvoren
