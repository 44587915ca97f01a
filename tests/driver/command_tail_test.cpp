/*
 * Pins how split_command_tail cuts a tail into words: spaces part them and tabs do not, a word
 * that opens with a quote loses its quotes, and one with a quote further in keeps them.
 */
#include "driver/command_tail.h"

#include <gtest/gtest.h>

#include <cstring>

namespace talvoren {
namespace {

struct split_case {
    const char* tail;
    std::vector<std::string> words;
};

TEST(SplitCommandTail, Table) {
    // A closing quote ends the word: "ab"cd gives ab and cd, while in a"b c"d e the d behind the
    // quote is dropped.
    const split_case cases[] = {
        {"", {}},
        {"     ", {}},
        {"a   b", {"a", "b"}},
        {"\"my file.c\" next", {"my file.c", "next"}},
        {"/L\"my lib.ini\" /V1", {"/L\"my lib.ini\"", "/V1"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"ab\"", {"ab"}},
        {"a\"b c\"d e", {"a\"b c\"", "e"}},
        {"a\"b c\" e", {"a\"b c\"", "e"}},
        {"\"\"", {""}},
        {"\"\" x", {"", "x"}},
        {"\"", {}},
        {"x \"", {"x"}},
        {"\"never closed", {"never closed"}},
        {"a\"never closed", {"a\"never closed"}},
        {"a\tb", {"a\tb"}},
        {" lead trail ", {"lead", "trail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("tail: [") + c.tail + "]");
        std::vector<std::string> words = split_command_tail(c.tail);
        // Stops here on an empty result, as words[0] and begin() + 1 need an entry.
        ASSERT_GE(words.size(), 1u);
        EXPECT_EQ(words[0], "");
        std::vector<std::string> rest(words.begin() + 1, words.end());
        EXPECT_EQ(rest, c.words);
    }
}

TEST(SplitCommandTail, SixtyThreeOneLetterWordsAndMore) {
    std::string tail;
    for (int i = 0; i < 63; ++i)
        tail += (i ? " " : "") + std::string(1, char('a' + i % 26));
    // 63 letters and 62 spaces between them; the split adds the empty entry 0, giving 64.
    ASSERT_EQ(tail.size(), 125u);
    EXPECT_EQ(split_command_tail(tail).size(), 64u);
    // The host delivers longer tails; every word is kept.
    for (int i = 0; i < 1000; ++i)
        tail += " w";
    EXPECT_EQ(split_command_tail(tail).size(), 1064u);
}

}  // namespace
}  // namespace talvoren
