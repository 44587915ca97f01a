/*
 * Checks in two ways that match_wildcards returns 1 for a match and 0 otherwise. A table fixes the
 * answers for chosen patterns, long ones included. Random short pairs then go through
 * match_wildcards and through two matchers written here, one recursive and one with a stack of
 * retry points, and all three must agree. Both matchers compare letters through same_char, so a
 * change to its folding changes what the random test demands.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fs/dos/wildcards.h"

namespace talvoren {
namespace {

// Folds ASCII a to z alone, by the distance of 32 to the capitals; [ and { are also 32 apart but
// stay different, as do the bytes 0xE9 and 0xC9.
bool same_char(char a, char b) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return up(a) == up(b);
}

// The definition itself: a star takes no character or one more, tried both ways.
bool reference_match(const char* p, const char* n) {
    if (*p == 0)
        return *n == 0;
    if (*p == '*')
        return reference_match(p + 1, n) || (*n != 0 && reference_match(p, n + 1));
    // Without this test a question mark would match the terminator and the next call would read
    // past the name.
    if (*n == 0)
        return false;
    return (*p == '?' || same_char(*p, *n)) && reference_match(p + 1, n + 1);
}

// The retry-point procedure with a store of any size, every star a wildcard:
// each attempt pushes (last star of a run, name position + 1) while two name
// characters remain, jumps to the first occurrence of the character behind the
// star and its question marks, and a failed attempt resumes from the latest point.
bool retry_stack_match(const std::string& pat, const std::string& name) {
    struct retry_point {
        std::size_t p, q;
    };
    std::vector<retry_point> store;
    std::size_t p = 0, q = 0;
    for (;;) {
        bool matched = false;
        for (;;) {
            if (p == pat.size()) {
                matched = q == name.size();
                break;
            }
            if (pat[p] == '*') {
                while (p + 1 < pat.size() && pat[p + 1] == '*')
                    ++p;
                // With fewer than two characters left, a retry would start at the name's end,
                // where whatever follows the star still needs a character; a star with nothing
                // behind it matches below without a retry.
                if (q + 1 < name.size())
                    store.push_back({p, q + 1});
                ++p;
                bool exhausted = false;
                while (p < pat.size() && pat[p] == '?') {
                    if (q == name.size()) {
                        exhausted = true;
                        break;
                    }
                    ++p;
                    ++q;
                }
                if (exhausted)
                    break;
                // Nothing follows, so the star takes the rest of the name and the check at the
                // loop's top reports the match.
                if (p == pat.size()) {
                    q = name.size();
                    continue;
                }
                // In *?*x the second star opens a run of its own, with its own retry point.
                if (pat[p] == '*')
                    continue;
                // For *ab on aab the first a is found at 0, but b fails at 1; the stored point (0,
                // 1) then finds the a at 1, and b matches at 2.
                while (q < name.size() && !same_char(pat[p], name[q]))
                    ++q;
                if (q == name.size())
                    break;
                continue;
            }
            if (q < name.size() && (pat[p] == '?' || same_char(pat[p], name[q]))) {
                ++p;
                ++q;
                continue;
            }
            break;
        }
        if (matched)
            return true;
        if (store.empty())
            return false;
        p = store.back().p;
        q = store.back().q;
        // Removed before resuming, because the star at p may store its next point, one character
        // further on.
        store.pop_back();
    }
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(MatchWildcards, Cases) {
    struct match_case {
        std::string pattern;
        std::string name;
        int expected;
    };
    const match_case cases[] = {
        {"*", "", 1},
        {"*", "anything.at.all", 1},
        {"", "", 1},
        {"", "a", 0},
        {"?", "a", 1},
        {"?", "", 0},
        {"?", "ab", 0},
        {"?", ".", 1},
        {"**", "", 1},
        {"**", "xyz", 1},
        {"*.TXT", "readme.txt", 1},
        {"README", "readme", 1},
        {"a*b*c", "aXbYc", 1},
        {"a*b*c", "abc", 1},
        {"a*b*c", "ab", 0},
        {"*ab", "aab", 1},
        {"*ab", "aba", 0},
        {"*.c", "a.b.c", 1},
        {"*.*", "README", 0},
        {"*.*", "README.", 1},
        {"*.*", ".profile", 1},
        {"?*", "", 0},
        {"*?", "", 0},
        {"*?", "a", 1},
        {"*?*x", "ax", 1},
        {"*?*x", "abcx", 1},
        {"*?*x", "x", 0},
        {"*?*x", "a*x", 1},
        {"a?*?b", "axyb", 1},
        {"a?*?b", "axb", 0},
        // Letters fold, every one from a to z; neighbouring punctuation and high
        // bytes do not.
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", 1},
        {"*z", "Z", 1},
        {"[", "{", 0},
        {"@", "`", 0},
        {"\xe9", "\xe9", 1},
        {"\xe9", "\xc9", 0},
        {"*\xc9.TXT", "caf\xe9.txt", 0},
        {"*\xe9.TXT", "caf\xe9.txt", 1},
        // More runs of stars than the retry store once held.
        {repeat("*a", 25), repeat("a", 25), 1},
        {repeat("*a", 25), repeat("a", 24), 0},
        {repeat("*a?", 22) + "z", repeat("aab", 22) + "z", 1},
        {repeat("*a?", 22) + "z", repeat("aab", 21) + "az", 0},
        // Answers at once where naive backtracking takes exponential time.
        {"*a*a*a*a*a*a*a*a*a*b", repeat("a", 200), 0},
        {"*a*a*a*a*a*a*a*a*a*b", repeat("a", 200) + "b", 1},
    };
    for (const match_case& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" name \"" + c.name + "\"");
        EXPECT_EQ(match_wildcards(c.pattern.c_str(), c.name.c_str()), c.expected);
    }
}

TEST(MatchWildcards, AgreesWithReferenceOnRandomPatterns) {
    // A fixed seed gives the same pairs in every run, so a failure can be repeated.
    std::mt19937 random(20240605);
    // Star and question mark stand twice, making four of the ten characters wildcards; the short
    // lengths used below keep the recursive matcher affordable.
    const std::string pattern_chars = "aAb.\xe9\xc9**??";
    const std::string name_chars = "aAbB.\xe9\xc9*?";
    auto make = [&](const std::string& alphabet, std::size_t max_length) {
        std::string text(random() % (max_length + 1), ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 50000; ++i) {
        const std::string pattern = make(pattern_chars, 8);
        const std::string name = make(name_chars, 10);
        SCOPED_TRACE("pattern \"" + pattern + "\" name \"" + name + "\"");
        const int got = match_wildcards(pattern.c_str(), name.c_str());
        ASSERT_EQ(got, reference_match(pattern.c_str(), name.c_str()) ? 1 : 0);
        ASSERT_EQ(got, retry_stack_match(pattern, name) ? 1 : 0);
    }
}

}  // namespace
}  // namespace talvoren
