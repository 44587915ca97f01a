/*
 * Checks mark_changes, which flags the changed entries of two id sequences, against an independent
 * measure: a full longest-common-subsequence table gives the fewest marks possible, and
 * check_script confirms that the unmarked entries agree. Fixed seeds make a failing round
 * repeatable with the same standard library. Tight budgets and search costs drive the cases that
 * return false, where the script may be longer but must stay valid. The last tests cover the
 * default budget and the splitting and numbering that turn text into such ids.
 */
#include "diff/shortest_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "diff/diff_lines.h"

namespace talvoren {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using ids = std::vector<std::size_t>;

// t[i][j] is the length for the tails a[i..] and b[j..]; the extra row and column of zeros stand
// for an empty tail. Filling from the end has the three neighbours ready when a cell needs them.
// For a = {1,2,3} and b = {2,3}, t[0][0] becomes 2.
std::size_t lcs_length(const ids& a, const ids& b) {
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
        }
    }
    return t[0][0];
}

// The unmarked lines of both sides pair up in order and are equal; returns how
// many lines are marked.
std::size_t check_script(const ids& a, const ids& b, const std::vector<char>& a_changed,
                         const std::vector<char>& b_changed) {
    ids kept_a, kept_b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // at() throws when the flags are shorter than the sequence, where [] would read past their
        // end.
        if (!a_changed.at(i))
            kept_a.push_back(a[i]);
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (!b_changed.at(j))
            kept_b.push_back(b[j]);
    }
    EXPECT_EQ(kept_a, kept_b);
    // For {1,2,3} and {2,3,4} with 2 and 3 kept, this is 1 + 1 = 2.
    return a.size() - kept_a.size() + b.size() - kept_b.size();
}

edit_limits limits_of(std::size_t work_budget, std::size_t search_cost = default_search_cost) {
    edit_limits limits;
    limits.work_budget = work_budget;
    limits.search_cost = search_cost;
    return limits;
}

// Length 0 is drawn too, so empty sides get tested. The alphabet must be at least 1, or alphabet -
// 1 wraps around.
ids random_ids(std::mt19937& rng, std::size_t max_length, std::size_t alphabet) {
    ids v(std::uniform_int_distribution<std::size_t>(0, max_length)(rng));
    for (auto& x : v)
        x = std::uniform_int_distribution<std::size_t>(0, alphabet - 1)(rng);
    return v;
}

// Small sequences of few distinct lines, where most paths are near the edges of
// the edit graph: the script must be valid and as short as the longest common
// subsequence allows.
TEST(ShortestEdit, MinimalOnRandomSequences) {
    std::mt19937 rng(20240601);
    // Both vectors live across the rounds, so each call must also cope with the size and marks the
    // previous one left.
    std::vector<char> a_changed, b_changed;
    for (int round = 0; round < 20000; ++round) {
        // The alphabet runs from 1 to 4; with 1, all entries are equal and only the lengths
        // differ.
        const std::size_t alphabet = 1 + static_cast<std::size_t>(round % 4);
        const ids a = random_ids(rng, 14, alphabet);
        const ids b = random_ids(rng, 14, alphabet);
        ASSERT_TRUE(mark_changes(a, b, limits_of(default_work_budget(a.size(), b.size())),
                                 a_changed, b_changed));
        const std::size_t marked = check_script(a, b, a_changed, b_changed);
        // A kept line is unmarked on both sides, hence the factor 2: lengths 5 and 4 with 3 lines
        // in common leave 9 - 6 = 3 marks.
        ASSERT_EQ(marked, a.size() + b.size() - 2 * lcs_length(a, b)) << "round " << round;
    }
}

// Longer sequences made by editing a copy: still minimal.
TEST(ShortestEdit, MinimalOnEditedCopies) {
    std::mt19937 rng(77);
    std::vector<char> a_changed, b_changed;
    for (int round = 0; round < 300; ++round) {
        const ids a = random_ids(rng, 200, 30);
        ids b = a;
        const int edits = std::uniform_int_distribution<int>(0, 20)(rng);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, b.size())(rng);
            // Even steps insert and odd ones erase, except that an empty b or a position at its
            // end has nothing to erase. Inserted ids are 100 to 104, outside the 0 to 29 of the
            // original, so they can't match a line of a.
            if (e % 2 == 0 || b.empty() || at == b.size()) {
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 100 + rng() % 5);
            } else {
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        ASSERT_TRUE(mark_changes(a, b, limits_of(default_work_budget(a.size(), b.size())),
                                 a_changed, b_changed));
        ASSERT_EQ(check_script(a, b, a_changed, b_changed),
                  a.size() + b.size() - 2 * lcs_length(a, b))
            << "round " << round;
    }
}

// A spent budget gives a longer script, never a wrong one.
TEST(ShortestEdit, SpentBudgetStillGivesValidScript) {
    std::mt19937 rng(5);
    std::vector<char> a_changed, b_changed;
    bool any_not_shortest = false;
    for (int round = 0; round < 2000; ++round) {
        const ids a = random_ids(rng, 60, 3);
        const ids b = random_ids(rng, 60, 3);
        // Budgets run from 0 to 49, so having no budget at all is covered as well.
        const std::size_t budget = static_cast<std::size_t>(round % 50);
        const bool shortest = mark_changes(a, b, limits_of(budget), a_changed, b_changed);
        const std::size_t marked = check_script(a, b, a_changed, b_changed);
        // A true result promises the minimum however small the budget was; a false one promises
        // only a valid script.
        if (shortest) {
            ASSERT_EQ(marked, a.size() + b.size() - 2 * lcs_length(a, b));
        }
        any_not_shortest = any_not_shortest || !shortest;
    }
    // Without a single false result the fallback would have gone untested and the loop would prove
    // nothing about it.
    EXPECT_TRUE(any_not_shortest);
}

// Searches cut short split at a guess: a longer script, never a wrong one.
TEST(ShortestEdit, CutSearchesStillGiveValidScripts) {
    std::mt19937 rng(9);
    std::vector<char> a_changed, b_changed;
    bool any_not_shortest = false;
    for (int round = 0; round < 2000; ++round) {
        const ids a = random_ids(rng, 60, 1 + static_cast<std::size_t>(round % 5));
        const ids b = random_ids(rng, 60, 1 + static_cast<std::size_t>(round % 3));
        const std::size_t cost = 1 + static_cast<std::size_t>(round % 6);
        // The budget is generous for at most 60 entries a side, which leaves the search cost of 1
        // to 6 as the limit under test.
        const bool shortest = mark_changes(a, b, limits_of(1000000, cost), a_changed, b_changed);
        const std::size_t marked = check_script(a, b, a_changed, b_changed);
        if (shortest) {
            ASSERT_EQ(marked, a.size() + b.size() - 2 * lcs_length(a, b));
        }
        any_not_shortest = any_not_shortest || !shortest;
    }
    EXPECT_TRUE(any_not_shortest);
}

// Many scattered replacements, with a budget far too small for one search over
// the whole to meet in the middle: the cut searches keep the script close to the
// shortest instead of replacing everything.
TEST(ShortestEdit, ManyLocalEditsStayLocal) {
    const std::size_t lines = 40000, replaced = 4000;
    ids a(lines), b(lines);
    for (std::size_t i = 0; i < lines; ++i)
        a[i] = b[i] = i;
    // The stride is 40000 / 4000 = 10, so positions 3, 13, 23 and so on up to 39993 change. The
    // new ids start at 40000 and occur nowhere in a.
    for (std::size_t k = 0; k < replaced; ++k)
        b[k * (lines / replaced) + 3] = lines + k;
    std::vector<char> a_changed, b_changed;
    EXPECT_FALSE(mark_changes(a, b, limits_of(2000000, 64), a_changed, b_changed));
    const std::size_t marked = check_script(a, b, a_changed, b_changed);
    // Each replacement costs one mark per side, so the minimum is 8000; a tenth on top allows
    // 8800, far below the 80000 of replacing everything.
    EXPECT_LE(marked, 2 * replaced + 2 * replaced / 10);
}

// The ids of b start where those of a end, so nothing can be kept and marking all 5000 on each
// side is already the shortest script. False therefore reports that the search was cut off, not
// that the result is longer than needed.
TEST(ShortestEdit, TotallyDifferentIsOneReplacement) {
    ids a(5000), b(5000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = i;
        b[i] = i + a.size();
    }
    std::vector<char> a_changed, b_changed;
    EXPECT_FALSE(mark_changes(a, b, limits_of(1000), a_changed, b_changed));
    EXPECT_EQ(std::count(a_changed.begin(), a_changed.end(), 1), 5000);
    EXPECT_EQ(std::count(b_changed.begin(), b_changed.end(), 1), 5000);
}

TEST(ShortestEdit, DefaultBudgetSaturates) {
    EXPECT_EQ(default_work_budget(0, 0), std::size_t{1} << 24);
    EXPECT_EQ(default_work_budget(10, 20), (std::size_t{1} << 24) + 256 * 30);
    const std::size_t max = static_cast<std::size_t>(-1);
    // Here the sum of the lengths itself would wrap to 0. In the next case the product still fits,
    // at max - 255, and only adding 1 << 24 overflows.
    EXPECT_EQ(default_work_budget(max, 1), max);
    EXPECT_EQ(default_work_budget(max / 256, 0), max);
}

TEST(DiffLines, SplitAfterLf) {
    struct split_case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Only LF ends a line: a CR stays in the text, and a final LF opens no empty line behind it.
    // The s suffix keeps the bytes after a NUL, which a plain literal would lose.
    const std::vector<split_case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a\n", "b\n"}},
        {"a\r\nb", {"a\r\n", "b"}},
        {"a\rb\r", {"a\rb\r"}},
        {"\n\n", {"\n", "\n"}},
        {"x\0y\nz"s, {"x\0y\n"s, "z"}},
    };
    for (const split_case& c : cases) {
        const std::vector<std::string_view> lines = split_lines(c.text);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.text;
    }
}

// Only equality of the numbers matters, not their values. Two of the lines differ just behind a
// NUL, so a comparison that stopped there would fail.
TEST(DiffLines, EqualNumbersForEqualBytesOnly) {
    const std::vector<std::string_view> old_lines = {"a\n", "a", "a\r\n", "x\0y\n"sv, "a\n"};
    const std::vector<std::string_view> new_lines = {"x\0z\n"sv, "a", "a\n", "x\0y\n"sv, ""};
    ids old_ids, new_ids;
    number_lines(old_lines, new_lines, old_ids, new_ids);
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        for (std::size_t j = 0; j < new_lines.size(); ++j) {
            EXPECT_EQ(old_ids[i] == new_ids[j], old_lines[i] == new_lines[j]) << i << " " << j;
        }
        // Repeats within one side must share a number too, as "a\n" does at 0 and 4.
        for (std::size_t k = 0; k < old_lines.size(); ++k) {
            EXPECT_EQ(old_ids[i] == old_ids[k], old_lines[i] == old_lines[k]) << i << " " << k;
        }
    }
}

}  // namespace
}  // namespace talvoren
