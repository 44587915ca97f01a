/*
 * Checks append_unified_diff in two ways: small texts against output written out by hand, and
 * large, heavily edited texts against a slow model of the search kept here. The fixed cases mostly
 * go through diff_of, which starts from an empty string, while others pass their own string to see
 * what is appended. For the large texts, reference_diff marks the changed lines of both sides,
 * reference_hunks turns those marks into hunks, and hunks_of cuts the real output into the same
 * form for a comparison one by one. The model's marks are complete once its constructor returns,
 * and it keeps references to both line vectors, so these must outlive it.
 */
#include "diff/unified_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "diff/shortest_edit.h"

namespace talvoren {
namespace {

using namespace std::string_literals;

// Lines "1\n" to "count\n", with line `changed[k]` replaced by "x<number>\n".
std::string numbered(int count, const std::vector<int>& changed = {}) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        // The scan makes order and duplicates in `changed` irrelevant, and a number outside 1 to
        // count has no effect. With count 3 and {1, 3} the text is "x1\n2\nx3\n".
        bool is_changed = false;
        for (int c : changed)
            is_changed = is_changed || c == i;
        text += (is_changed ? "x" : "") + std::to_string(i) + "\n";
    }
    return text;
}

// Returns the text of one diff made into an empty string. `differ` is optional and receives the
// outcome's flag, so tests that look only at the text can leave it out.
std::string diff_of(const diff_file& file, bool* differ = nullptr) {
    std::string out;
    const diff_outcome outcome = append_unified_diff(file, out);
    if (differ)
        *differ = outcome.differ;
    return out;
}

// One row of the table below. `expected` is compared with the complete output, so each row spells
// out its own header lines, which lets the /dev/null and empty-file rows use different ones.
struct exact_case {
    const char* name;
    std::string old_text;
    std::string new_text;
    bool old_missing;
    std::string expected;  // after the two header lines for "a/f" and "b/f"
};

// Fits only the names "a/f" and "b/f", which need neither quotes nor a trailing tab.
const std::string headers = "--- a/f\n+++ b/f\n";
// Follows a line whose text has no LF of its own; the diff ends that line with an LF first, so the
// marker starts on a new line.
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
        // Starts false so that the check below passes only if the call reports a difference, as it
        // must even for a missing file that becomes empty.
        bool differ = false;
        EXPECT_EQ(diff_of(file, &differ), c.expected) << c.name;
        EXPECT_TRUE(differ) << c.name;
    }
}

TEST(UnifiedDiff, EqualTextsGiveNothing) {
    for (const std::string& text : {""s, "a\n"s, "a\r\nb"s, numbered(100)}) {
        // Text already in the string shows that equal inputs add nothing at all, not even the two
        // header lines.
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

// With a trailer set, a new file without content goes there and leaves `out` alone, while a new
// file with content still goes to `out`. Both strings are appended to, so "earlier" stays in
// front. Without a trailer the same two lines land in the output, as the "missing file becomes
// empty" case shows.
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
    // A name with a blank inside gets a tab behind it, while a quote, a control character or a
    // blank at the end puts the name in quotes with escapes. Bytes above 0x7f pass through as they
    // are.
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
        // The first LF ends the "---" line even for the name with a line break in it, because that
        // break is written as a backslash and an n.
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.old_header) << c.path;
        // The expected "+++" line is derived from the "---" line. The first "a/" is the side
        // prefix in every row, also behind an opening quote, so only that one becomes "b/".
        std::string new_header = c.old_header;
        new_header.replace(0, 3, "+++");
        new_header.replace(new_header.find("a/"), 2, "b/");
        EXPECT_EQ(out.substr(out.find('\n') + 1, new_header.size()), new_header) << c.path;
    }
    // The extended header of a new empty file quotes a name with a blank.
    EXPECT_EQ(diff_of({"a/my file", "b/my file", "", "", true}),
              "diff --git \"a/my file\" \"b/my file\"\nnew file mode 100644\n");
}

// A plain model of the documented search, written for clarity rather than speed:
// common ends are trimmed; a region is split where the greedy furthest-reaching
// paths from its start and from its end first meet (one forward step, then one
// backward step, per edit), and after `search_cost` edits from each end without a
// meeting at the point of either search that has come furthest from its own end
// (forward paths first, then backward ones, each in order of their diagonals;
// the first of equals); a region that gives no such point is replaced whole.
class reference_diff {
public:
    // Runs the whole search. The marks are sized before compare, because mark writes to them by
    // index.
    reference_diff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                   long search_cost)
        : a_(a), b_(b), search_cost_(search_cost) {
        a_changed.assign(a.size(), false);
        b_changed.assign(b.size(), false);
        compare(0, static_cast<long>(a.size()), 0, static_cast<long>(b.size()));
    }

    // True for a line of the old text that is deleted; b_changed holds the same for inserted lines
    // of the new text. Unmarked lines are the matched ones, equal in number on both sides and
    // pairing up in order.
    std::vector<bool> a_changed;
    std::vector<bool> b_changed;
    int cuts = 0;  // searches split at the furthest point

private:
    // The furthest x reached on each diagonal of [lo, hi] (of one parity) at one
    // edit count; other diagonals are out of reach.
    struct frontier {
        // A new frontier is empty, as lo lies above hi.
        long lo = 0;
        long hi = -1;
        std::vector<long> x;  // indexed by diagonal - base
        long base = 0;
        // Tests the range only, not the parity. A diagonal of the other parity inside the range
        // holds a value from an earlier edit count, so callers must ask only for diagonals of the
        // current parity.
        bool has(long d) const { return d >= lo && d <= hi; }
        long& at(long d) { return x[static_cast<std::size_t>(d - base)]; }
    };

    struct point {
        long x;
        long y;
    };

    void mark(long x0, long x1, long y0, long y1) {
        for (long x = x0; x < x1; ++x)
            a_changed[static_cast<std::size_t>(x)] = true;
        for (long y = y0; y < y1; ++y)
            b_changed[static_cast<std::size_t>(y)] = true;
    }

    // Reads without a bounds check, so each caller tests x and y against its region first.
    bool same(long x, long y) const {
        return a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)];
    }

    // Marks the changes of old lines [x0, x1) against new lines [y0, y1) by trimming, splitting
    // and recursing on both parts.
    void compare(long x0, long x1, long y0, long y1) {
        // The head is trimmed before the tail, which decides between repeated lines: for two equal
        // old lines against one new copy, the first old line is matched and the second is marked
        // deleted.
        while (x0 < x1 && y0 < y1 && same(x0, y0)) {
            ++x0;
            ++y0;
        }
        while (x0 < x1 && y0 < y1 && same(x1 - 1, y1 - 1)) {
            --x1;
            --y1;
        }
        // With one side used up, what remains on the other is purely deleted or inserted. This
        // also covers equal regions, where both ranges are empty and nothing is marked.
        if (x0 == x1 || y0 == y1) {
            mark(x0, x1, y0, y1);
            return;
        }
        const point m = middle(x0, x1, y0, y1);
        // The point must lie in the region and leave at least one line on each side of the split.
        // Otherwise one of the calls below would get the same region again and the recursion would
        // not end.
        const bool inside = m.x >= x0 && m.x <= x1 && m.y >= y0 && m.y <= y1 &&
                            m.x - x0 + m.y - y0 > 0 && x1 - m.x + y1 - m.y > 0;
        if (!inside) {
            mark(x0, x1, y0, y1);
            return;
        }
        compare(x0, m.x, y0, m.y);
        compare(m.x, x1, m.y, y1);
    }

    // The diagonals of one parity that `cost` edits reach from diagonal `start`
    // within [dmin, dmax].
    static void reach(frontier& f, long start, long cost, long dmin, long dmax) {
        // Clipping moves in steps of 2 to keep the parity of the edit count: from start 0 with
        // cost 3 and dmin -2, lo goes from -3 to -1.
        f.lo = start - cost;
        while (f.lo < dmin)
            f.lo += 2;
        f.hi = start + cost;
        while (f.hi > dmax)
            f.hi -= 2;
    }

    // Finds where to split a region whose first lines differ, whose last lines differ and which is
    // empty on neither side. A point x, y lies on diagonal x - y. For old lines A, B and new lines
    // B, C, the forward step on diagonal 1 deletes A and slides over B to (2, 1); the backward
    // step on that diagonal comes back to (1, 0), not past it, so the split is (1, 0). The two
    // parts then give "delete A" and "insert C".
    point middle(long x0, long x1, long y0, long y1) {
        const long dmin = x0 - y1;
        const long dmax = x1 - y0;
        const long fstart = x0 - y0;
        const long bstart = x1 - y1;
        // The two searches are on diagonals of the same parity only after a forward step if this
        // is odd, and only after a backward step if it is even, so each step tests for a meeting
        // in just one of these cases.
        const bool odd = ((fstart - bstart) % 2) != 0;
        // One spare slot on each side of [dmin, dmax], with base at dmin - 1 so that no index is
        // negative.
        const std::size_t width = static_cast<std::size_t>(dmax - dmin + 3);
        frontier forward, backward;
        forward.base = backward.base = dmin - 1;
        forward.x.assign(width, 0);
        backward.x.assign(width, 0);
        // Both searches start right at their corners with no slide over equal lines, since compare
        // has already trimmed the common ends. That is why the edit count starts at 1.
        forward.lo = forward.hi = fstart;
        forward.at(fstart) = x0;
        backward.lo = backward.hi = bstart;
        backward.at(bstart) = x1;
        // Half the limits, so that adding or subtracting 1 cannot overflow and an unreached
        // neighbour loses every max or min.
        const long none_forward = std::numeric_limits<long>::min() / 2;
        const long none_backward = std::numeric_limits<long>::max() / 2;
        for (long cost = 1;; ++cost) {
            // The new values go into a copy, so each diagonal reads its neighbours as they stood
            // one edit earlier. The order from high to low therefore matters only for which
            // meeting is returned first.
            frontier next = forward;
            reach(next, fstart, cost, dmin, dmax);
            for (long d = next.hi; d >= next.lo; d -= 2) {
                const long left = forward.has(d - 1) ? forward.at(d - 1) : none_forward;
                const long above = forward.has(d + 1) ? forward.at(d + 1) : none_forward;
                // Coming from diagonal d - 1 deletes an old line and moves x on; coming from d + 1
                // inserts a new line and keeps x. The result can step one past the region's edge,
                // where the loop below does not read and furthest skips the point.
                long x = std::max(left + 1, above);
                long y = x - d;
                while (x < x1 && y < y1 && same(x, y)) {
                    ++x;
                    ++y;
                }
                next.at(d) = x;
                if (odd && backward.has(d) && backward.at(d) <= x)
                    return {x, y};
            }
            forward = next;
            next = backward;
            reach(next, bstart, cost, dmin, dmax);
            for (long d = next.hi; d >= next.lo; d -= 2) {
                const long below = backward.has(d - 1) ? backward.at(d - 1) : none_backward;
                const long right = backward.has(d + 1) ? backward.at(d + 1) : none_backward;
                // The mirror image of the forward step: from d - 1 an insertion is taken back and
                // x stays, from d + 1 a deletion is taken back and x drops by 1. The smallest x is
                // the furthest from the end.
                long x = std::min(below, right - 1);
                long y = x - d;
                while (x > x0 && y > y0 && same(x - 1, y - 1)) {
                    --x;
                    --y;
                }
                next.at(d) = x;
                if (!odd && forward.has(d) && x <= forward.at(d))
                    return {x, y};
            }
            backward = next;
            // Tested after both steps, so each search has spent the same number of edits, and a
            // meeting at the last allowed count still wins over a cut.
            if (cost >= search_cost_) {
                ++cuts;
                return furthest(forward, backward, x0, x1, y0, y1);
            }
        }
    }

    static point furthest(frontier& forward, frontier& backward, long x0, long x1, long y0,
                          long y1) {
        // Lies outside every region, so if no point qualifies, compare rejects it and marks the
        // whole region.
        point best{-1, -1};
        long best_progress = 0;
        for (int side = 0; side < 2; ++side) {
            frontier& f = side == 0 ? forward : backward;
            for (long d = f.lo; d <= f.hi; d += 2) {
                const long x = f.at(d);
                const long y = x - d;
                if (x < x0 || x > x1 || y < y0 || y > y1)
                    continue;
                // Counts the lines of both texts passed since the search's own corner: (5, 3) from
                // (0, 0) is 8.
                const long progress = side == 0 ? x - x0 + y - y0 : x1 - x + y1 - y;
                // Strictly greater, so the first of equals stays: a forward point before a
                // backward one, and the lower diagonal within one side.
                if (progress > best_progress) {
                    best_progress = progress;
                    best = {x, y};
                }
            }
        }
        return best;
    }

    const std::vector<std::string>& a_;
    const std::vector<std::string>& b_;
    long search_cost_;
};

// The hunks of the script the marks give, each with its "@@" line: three lines
// of context, hunks whose changes are at most six lines apart shared.
std::vector<std::string> reference_hunks(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b,
                                         const reference_diff& script) {
    struct op {
        char kind;  // ' ', '-' or '+'
        std::size_t i, j;
    };
    // The script as one list of lines. Each entry keeps the positions in both texts before it is
    // applied, from which the hunk headers take their starts.
    std::vector<op> ops;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Deletions are taken before insertions, so a replaced run shows all its "-" lines ahead
        // of its "+" lines.
        if (i < a.size() && script.a_changed[i]) {
            ops.push_back({'-', i, j});
            ++i;
        } else if (j < b.size() && script.b_changed[j]) {
            ops.push_back({'+', i, j});
            ++j;
        } else {
            // Neither line is marked, so the two are a matched pair and both indexes move
            // together. This relies on the marks leaving equally many lines on each side.
            ops.push_back({' ', i, j});
            ++i;
            ++j;
        }
    }
    // `first` counts from 0. An empty range names the line before it, so (0, 0) gives "0,0"; (0,
    // 1) gives "1", as a count of one is left out; (0, 2) gives "1,2".
    auto range = [](std::size_t first, std::size_t count) {
        std::string text = std::to_string(count == 0 ? first : first + 1);
        return count == 1 ? text : text + "," + std::to_string(count);
    };
    std::vector<std::string> hunks;
    std::size_t k = 0;
    while (k < ops.size()) {
        if (ops[k].kind == ' ') {
            ++k;
            continue;
        }
        // The hunk's changes run on while at most six unchanged lines part them.
        std::size_t last = k;
        for (std::size_t next = k + 1; next < ops.size(); ++next) {
            if (ops[next].kind != ' ') {
                if (next - last - 1 > 6)
                    break;
                last = next;
            }
        }
        // Context is cut short at either end of the list. `to` is exclusive, so last + 4 takes in
        // three entries after the last change.
        const std::size_t from = k >= 3 ? k - 3 : 0;
        const std::size_t to = std::min(ops.size(), last + 4);
        std::size_t old_count = 0, new_count = 0;
        std::string body;
        for (std::size_t n = from; n < to; ++n) {
            const op& o = ops[n];
            if (o.kind != '+')
                ++old_count;
            if (o.kind != '-')
                ++new_count;
            body += o.kind;
            // Context and deleted lines come from the old text, inserted ones from the new. Each
            // line brings its own LF, and the texts compared here have no line without one, so no
            // marker for a missing LF is needed.
            body += o.kind == '+' ? b[o.j] : a[o.i];
        }
        hunks.push_back("@@ -" + range(ops[from].i, old_count) + " +" +
                        range(ops[from].j, new_count) + " @@\n" + body);
        // Goes on right behind the last change, not behind the context. The next change is at
        // least seven unchanged lines away, so its leading context cannot overlap this hunk.
        k = last + 1;
    }
    return hunks;
}

// The hunks of a unified diff, each from its "@@" line.
std::vector<std::string> hunks_of(const std::string& diff) {
    std::vector<std::string> hunks;
    // Only a hunk header can match after an LF, since body lines start with a blank, "-" or "+".
    // The header lines ahead supply the LF before the first hunk.
    for (std::size_t at = diff.find("\n@@ "); at != std::string::npos;) {
        const std::size_t next = diff.find("\n@@ ", at + 1);
        // Taking next - at characters from at + 1 includes the LF that ends the hunk, as
        // reference_hunks has it; the last hunk runs to the end of the text.
        hunks.push_back(
            diff.substr(at + 1, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return hunks;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// Texts with more than a thousand changes in one region, where no search meets
// within the default bound of edits: the diff at the tool's defaults is exactly
// the script of the documented bounds, hunk for hunk.
TEST(UnifiedDiff, LongRegionsOfChangesSplitAsDocumented) {
    // A fixed seed repeats the same texts from run to run. The distributions may draw differently
    // under another standard library, which does no harm to the comparison, as the expected hunks
    // are computed from the same texts.
    std::mt19937 rng(2207);
    // Gives one of `alphabet` different lines, "t0" upwards; an alphabet of 1 makes every line
    // "t0".
    auto token = [&](int alphabet) {
        return "t" + std::to_string(std::uniform_int_distribution<int>(0, alphabet - 1)(rng)) +
               "\n";
    };
    struct pair_case {
        const char* what;
        int lines;
        int alphabet;     // distinct lines the texts are made of
        int edit_permil;  // chance of an edit per line of the changed region
    };
    const pair_case cases[] = {
        {"dense edits among few distinct lines", 3000, 6, 600},
        {"dense edits among many distinct lines", 3000, 4000, 700},
        {"nearly everything replaced", 2400, 2, 950},
        {"sparser edits over a long region", 4000, 20, 400},
        // Every path as far as the next: the first of equals decides each split.
        {"edits among copies of one line", 3000, 1, 700},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> a;
        for (int n = 0; n < c.lines; ++n)
            a.push_back(token(c.alphabet));
        // Unchanged heads and tails around a region of edits of every kind.
        std::vector<std::string> b;
        // The first and last tenth stay unchanged: of 3000 lines, those from index 300 to 2699 can
        // be edited.
        const int region_from = c.lines / 10, region_to = c.lines - c.lines / 10;
        for (int n = 0; n < c.lines; ++n) {
            // One roll decides both whether and how a line is edited. At 600 per mille, rolls 0 to
            // 599 edit, 200 of them each for replacing, inserting behind and deleting.
            const int roll = std::uniform_int_distribution<int>(0, 999)(rng);
            if (n < region_from || n >= region_to || roll >= c.edit_permil) {
                b.push_back(a[static_cast<std::size_t>(n)]);
            } else if (roll % 3 == 0) {
                // The "r" here and the "i" below keep new lines from ever equalling an old one, as
                // those all start with "t".
                b.push_back("r" + token(c.alphabet));
            } else if (roll % 3 == 1) {
                b.push_back(a[static_cast<std::size_t>(n)]);
                b.push_back("i" + token(c.alphabet));
            }  // else deleted
        }
        const reference_diff script(a, b, static_cast<long>(default_search_cost));
        // Makes sure the case really reaches the edit bound; without a cut it would not test the
        // splitting at the furthest point.
        EXPECT_GT(script.cuts, 0);
        std::string out;
        const diff_outcome outcome =
            append_unified_diff({"a/f", "b/f", joined(a), joined(b), false}, out);
        EXPECT_FALSE(outcome.shortest);
        const std::vector<std::string> expected = reference_hunks(a, b, script);
        const std::vector<std::string> got = hunks_of(out);
        // Stops the test if the counts differ, as the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t h = 0; h < got.size(); ++h) {
            ASSERT_EQ(got[h], expected[h]) << "hunk " << h;
        }
    }
}

}  // namespace
}  // namespace talvoren
