// The streamed diff of a large file: exact for any pair of texts (checked by
// applying it), the same hunks as the whole-text diff where changes lie apart,
// and a region past its budget replaced whole.
#include "diff/stream_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "diff/unified_diff.h"

namespace talvoren {
namespace {

using namespace std::string_literals;

class string_source : public old_text_source {
public:
    explicit string_source(std::string text) : text_(std::move(text)) {}
    std::size_t read(std::uint64_t offset, char* out, std::size_t size) override {
        ++reads;
        if (offset >= text_.size()) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(size, text_.size() - offset);
        std::memcpy(out, text_.data() + offset, n);
        return n;
    }
    int reads = 0;

private:
    std::string text_;
};

// The streamed diff of `old_text` to `new_text`, the new text given from its
// first differing byte on in pieces of `piece` bytes.
std::string streamed(const std::string& old_text, const std::string& new_text,
                     const stream_diff_options& options = {}, std::size_t piece = 7,
                     bool old_missing = false) {
    const std::size_t prefix =
        old_missing
            ? 0
            : static_cast<std::size_t>(
                  std::mismatch(old_text.begin(),
                                old_text.begin() + std::min(old_text.size(), new_text.size()),
                                new_text.begin())
                      .first -
                  old_text.begin());
    string_source source(old_missing ? std::string() : old_text);
    diff_file file;
    file.old_name = "a/f.txt";
    file.new_name = "b/f.txt";
    file.old_missing = old_missing;
    std::string out;
    stream_diff diff(source, prefix, file, out, options);
    for (std::size_t at = prefix; at < new_text.size(); at += piece) {
        diff.put_new(new_text.data() + at, std::min(piece, new_text.size() - at));
    }
    diff.finish();
    return out;
}

std::string whole(const std::string& old_text, const std::string& new_text) {
    diff_file file;
    file.old_name = "a/f.txt";
    file.new_name = "b/f.txt";
    file.old_text = old_text;
    file.new_text = new_text;
    std::string out;
    append_unified_diff(file, out);
    return out;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Applies `diff` to `old_text` as a strict patch tool does: hunks in order, every
// context and deleted line checked, the counts of each header checked. Fails the
// test and returns what it has on any mismatch.
std::string patched(const std::string& old_text, const std::string& diff) {
    const std::vector<std::string> old_lines = split(old_text);
    std::vector<std::string> diff_lines = split(diff);
    std::string result;
    std::size_t at = 0;  // next old line to copy
    std::size_t k = 0;
    if (diff_lines.size() >= 2) {
        EXPECT_EQ(diff_lines[0].rfind("--- ", 0), 0u);
        EXPECT_EQ(diff_lines[1].rfind("+++ ", 0), 0u);
        k = 2;
    }
    while (k < diff_lines.size()) {
        unsigned long a = 0, b = 1, c = 0, d = 1;
        const std::string& header = diff_lines[k++];
        if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu,%lu @@", &a, &b, &c, &d) != 4) {
            b = d = 1;
            if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu @@", &a, &b, &c) != 3 &&
                std::sscanf(header.c_str(), "@@ -%lu +%lu,%lu @@", &a, &c, &d) != 3 &&
                std::sscanf(header.c_str(), "@@ -%lu +%lu @@", &a, &c) != 2) {
                ADD_FAILURE() << "bad hunk header " << header;
                return result;
            }
        }
        const std::size_t begin = b == 0 ? a : a - 1;
        if (begin < at || begin > old_lines.size()) {
            ADD_FAILURE() << "hunk out of order " << header;
            return result;
        }
        for (; at < begin; ++at)
            result += old_lines[at];
        unsigned long seen_old = 0, seen_new = 0;
        while (k < diff_lines.size() && diff_lines[k].rfind("@@", 0) != 0) {
            std::string line = diff_lines[k++].substr(1);
            const char mark = diff_lines[k - 1][0];
            if (k < diff_lines.size() && diff_lines[k] == "\\ No newline at end of file\n") {
                line.pop_back();
                ++k;
            }
            if (mark == ' ' || mark == '-') {
                if (at >= old_lines.size() || old_lines[at] != line) {
                    ADD_FAILURE() << "old line " << at << " differs in " << header;
                    return result;
                }
                ++at;
                ++seen_old;
            }
            if (mark == ' ' || mark == '+') {
                result += line;
                ++seen_new;
            }
        }
        EXPECT_EQ(seen_old, b) << header;
        EXPECT_EQ(seen_new, d) << header;
    }
    for (; at < old_lines.size(); ++at)
        result += old_lines[at];
    return result;
}

std::string numbered(int count, const std::vector<int>& changed = {}) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const bool is_changed = std::find(changed.begin(), changed.end(), i) != changed.end();
        text += (is_changed ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    return text;
}

// Where changes lie far enough apart for the streamed diff to meet again between
// them, it gives the whole-text diff byte for byte, merged hunks included.
TEST(StreamDiff, SameAsTheWholeTextDiffWhereChangesLieApart) {
    struct {
        const char* what;
        std::string old_text;
        std::string new_text;
    } cases[] = {
        {"first line", numbered(30), numbered(30, {1})},
        {"last line", numbered(30), numbered(30, {30})},
        {"middle", numbered(40), numbered(40, {20})},
        {"two hunks", numbered(60), numbered(60, {10, 40})},
        {"merged: six lines between", numbered(60), numbered(60, {10, 17})},
        {"apart: seven lines between", numbered(60), numbered(60, {10, 18})},
        {"apart again: far", numbered(60), numbered(60, {5, 30, 55})},
        {"inserted", numbered(30),
         numbered(15) + "new\n" + numbered(30).substr(numbered(15).size())},
        {"deleted", numbered(30), numbered(14) + numbered(30).substr(numbered(15).size())},
        {"last line loses its LF", numbered(20), numbered(20).substr(0, numbered(20).size() - 1)},
        {"last line gains an LF", "a\nb\nc", "a\nb\nc\n"},
        {"grown at the end", numbered(20), numbered(25)},
        {"cut at the end", numbered(25), numbered(20)},
        {"cut to nothing", numbered(5), ""},
        {"mid-line change", "one\ntwo three\nfour\n", "one\ntwo 3\nfour\n"},
        {"CR LF lines", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = whole(c.old_text, c.new_text);
        for (const std::size_t piece : {1u, 5u, 4096u}) {
            EXPECT_EQ(streamed(c.old_text, c.new_text, {}, piece), expected) << piece;
        }
    }
}

// Random pairs of texts from a small pool of lines (many repeats, CR inside
// lines, NUL, no final LF), under small anchors and tiny region budgets: the
// diff always turns the old text into the new one.
TEST(StreamDiff, ExactForRandomTextsUnderEveryBound) {
    static const std::vector<std::string> pool = {
        "\n", "a\n", "b\n", "a\r\n", "\r\n", "c\rd\n", "x\0y\n"s, "\xff\xfe\n", "  }\n", "end\n"};
    std::mt19937 rng(20261225);
    auto random_text = [&](int max_lines) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, max_lines)(rng);
        for (int i = 0; i < count; ++i)
            text += pool[rng() % pool.size()];
        if (!text.empty() && rng() % 3 == 0)
            text.pop_back();
        return text;
    };
    const stream_diff_options bounds[] = {
        {whole_text_budget, 8}, {whole_text_budget, 1}, {whole_text_budget, 2}, {0, 3}, {40, 4}};
    for (int round = 0; round < 400; ++round) {
        const std::string old_text = random_text(60);
        std::string new_text;
        for (const std::string& line : split(old_text)) {
            const auto roll = rng() % 8;
            if (roll == 0) {
                new_text += random_text(3);
            } else if (roll != 1) {
                new_text += line;
            }
        }
        if (old_text == new_text) {
            continue;
        }
        for (const stream_diff_options& options : bounds) {
            SCOPED_TRACE(testing::PrintToString(old_text) + " -> " +
                         testing::PrintToString(new_text) + " anchor " +
                         std::to_string(options.anchor_lines) + " budget " +
                         std::to_string(options.region_budget));
            const std::string diff = streamed(old_text, new_text, options, 1 + rng() % 9);
            ASSERT_FALSE(diff.empty());
            ASSERT_EQ(patched(old_text, diff), new_text) << diff;
        }
    }
}

// A file that is not there yet is all one insertion under "--- /dev/null".
TEST(StreamDiff, MissingFileIsOneInsertion) {
    const std::string text = numbered(4);
    EXPECT_EQ(streamed("", text, {}, 3, true),
              "--- /dev/null\n+++ b/f.txt\n@@ -0,0 +1,4 @@\n+line 1\n+line 2\n+line 3\n+line 4\n");
}

// Past the region budget, a region is deleted and inserted whole instead of
// being searched; the context around it stays.
TEST(StreamDiff, RegionPastItsBudgetIsReplacedWhole) {
    const std::string old_text = numbered(20);
    const std::string new_text = numbered(20, {8, 10});
    stream_diff_options options;
    options.region_budget = 10;
    EXPECT_EQ(streamed(old_text, new_text, options),
              "--- a/f.txt\n+++ b/f.txt\n@@ -5,9 +5,9 @@\n line 5\n line 6\n line 7\n-line 8\n"
              "-line 9\n-line 10\n+changed 8\n+line 9\n+changed 10\n line 11\n line 12\n"
              " line 13\n");
    EXPECT_EQ(patched(old_text, streamed(old_text, new_text, options)), new_text);
}

// Lines inside the equal prefix are counted, not held: a change behind a long
// prefix is numbered right and reads the prefix once.
TEST(StreamDiff, LongEqualPrefixIsCountedInBlocks) {
    const std::string old_text = numbered(100000);
    const std::string new_text = numbered(100000, {99990});
    const std::string expected = whole(old_text, new_text);
    EXPECT_EQ(streamed(old_text, new_text, {}, 100), expected);
    EXPECT_NE(expected.find("@@ -99987,7 +99987,7 @@\n"), std::string::npos) << expected;
}

}  // namespace
}  // namespace talvoren
