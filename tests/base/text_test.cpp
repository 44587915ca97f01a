/*
 * Checks the string helpers against tables that pair an input with its expected result, plus
 * single cases at the edges of the letter ranges. SCOPED_TRACE names the table row when a check
 * fails, since the loop body is the same for each row.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii_case.h"

namespace talvoren {
namespace {

// A closing quote goes only when an opening one went too, so abc" stays whole. A lone quote counts
// once and leaves the empty text.
TEST(StripQuotes, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc\""},   {"\"", ""},
        {"\"\"", ""},       {"", ""},         {"a\"b\"", "a\"b\""}, {"\"a b\"", "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::string text = c.first;
        EXPECT_EQ(strip_quotes(text), c.second);
    }
}

TEST(TrimRightAndSkipBlanks, BlanksAreSpacesOnly) {
    const std::pair<const char*, const char*> trims[] = {
        {"abc   ", "abc"}, {"   ", ""}, {"", ""}, {"ab\t", "ab\t"}, {"a \t ", "a \t"},
    };
    for (const auto& c : trims) {
        SCOPED_TRACE(c.first);
        std::string text = c.first;
        EXPECT_EQ(trim_right(text), c.second);
        // The copy includes the terminator because this overload trims in place: for "abc   " it
        // must end the text at index 3 and return 3.
        std::vector<char> buffer(c.first, c.first + std::strlen(c.first) + 1);
        std::size_t length = trim_right(buffer.data(), std::strlen(c.first));
        EXPECT_EQ(std::string(buffer.data()), c.second);
        EXPECT_EQ(length, std::strlen(c.second));
    }
    EXPECT_STREQ(skip_blanks("  x y"), "x y");
    EXPECT_STREQ(skip_blanks("\t x"), "\t x");
    EXPECT_STREQ(skip_blanks("   "), "");
}

TEST(AsciiCase, OnlyTheAsciiLettersFold) {
    EXPECT_EQ(ascii_upper(std::string("aZ09_\xe4z")), "AZ09_\xe4Z");
    EXPECT_EQ(ascii_lower(std::string("AzA@[\xc4")), "aza@[\xc4");
    EXPECT_TRUE(equal_ignoring_ascii_case(".Cpp", ".CPP"));
    EXPECT_FALSE(equal_ignoring_ascii_case(".C", ".CPP"));
    // These bytes differ by 0x20, as ASCII letter pairs do, yet must not match.
    EXPECT_FALSE(equal_ignoring_ascii_case("\xe4", "\xc4"));
    // The backquote and the brace sit directly before a and behind z.
    EXPECT_EQ(ascii_upper('`'), '`');
    EXPECT_EQ(ascii_upper('{'), '{');
    EXPECT_EQ(ascii_upper(std::string("abcdefghijklmnopqrstuvwxyz")), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(ascii_upper(std::string("ABCXYZ@[`{~ 09\xe9\xff")), "ABCXYZ@[`{~ 09\xe9\xff");
}

}  // namespace
}  // namespace talvoren
