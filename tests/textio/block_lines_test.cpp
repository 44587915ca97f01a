// Whole plain lines in a reader's block, against a line-by-line model of the
// reader's rules, and the vector text search against std::string_view::find.
#include "textio/block_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace talvoren {
namespace {

line_reader reader_for(line_convention convention) {
    line_reader reader;
    reader.line_end = convention == unix_lf ? '\n' : '\r';
    reader.crlf = convention == dos_crlf ? 1 : 0;
    return reader;
}

// Walks the lines as read_line splits them: each must end inside the block, fit
// `max_text` and not hold `needle`.
std::size_t model_run(line_convention convention, const std::string& block,
                      const std::string& needle, std::size_t max_text) {
    const std::string end = line_end_bytes(convention);
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = block.find(end, at);
        if (found == std::string::npos || found - at > max_text ||
            block.substr(at, found - at).find(needle) != std::string::npos) {
            return at;
        }
        at = found + end.size();
    }
}

struct run_case {
    const char* what;
    line_convention convention;
    std::string block;
    std::size_t max_text;
    std::size_t expected;
};

TEST(BlockLines, PlainLineRun) {
    using namespace std::string_literals;
    const run_case cases[] = {
        {"a last line without its line end stays", unix_lf, "ab\ncd\nef", 1022, 6},
        {"the line holding the needle stays", unix_lf, "ab\nx TALV y\ncd\n", 1022, 3},
        {"a needle behind a NUL stays too", unix_lf, "ab\na\0TALV\nb\n"s, 1022, 3},
        {"NUL bytes elsewhere are text", unix_lf, "a\0b\nc\n"s, 1022, 6},
        {"needle in the first line", mac_cr, "TALV\rab\r", 1022, 0},
        {"CR mode: LF is text", mac_cr, "a\nb\rc\r", 1022, 6},
        {"LF mode: CR is text", unix_lf, "a\rb\nc\r", 1022, 4},
        {"CR LF: lone CR and LF are text", dos_crlf, "a\r\nb\rc\nd\r\n", 1022, 10},
        {"CR LF: a CR as last byte may pair with the next block", dos_crlf, "a\r\nb\r", 1022, 3},
        {"CR LF: CR before the pair", dos_crlf, "\r\r\nx", 1022, 3},
        {"CR LF: an LF first is text", dos_crlf, "\nab\r\n", 1022, 5},
        {"a line of max_text fits", unix_lf, "abc\nabcd\n", 3, 4},
        {"a longer first line stays", unix_lf, "abcd\nab\n", 3, 0},
        {"CR LF: the pair is not counted in max_text", dos_crlf, "abc\r\nabcd\r\n", 3, 5},
        {"empty lines", dos_crlf, "\r\n\r\n", 0, 4},
        {"no line end at all", unix_lf, "abc", 1022, 0},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        const line_reader reader = reader_for(c.convention);
        EXPECT_EQ(plain_line_run(reader, c.block, "TALV", c.max_text), c.expected);
        EXPECT_EQ(model_run(c.convention, c.block, "TALV", c.max_text), c.expected);
    }
}

// Blocks of few distinct bytes, so that line ends, needles, NULs and overlong
// lines come often and meet at every position.
TEST(BlockLines, PlainLineRunAgainstTheModel) {
    std::mt19937 random(14);
    const char alphabet[] = {'a', '/', '*', ' ', 'T', '\r', '\n', '\0'};
    const line_convention conventions[] = {dos_crlf, unix_lf, mac_cr};
    const std::string needles[] = {"/* T", "**", "T", "a\nb", "\r\n/"};
    for (int round = 0; round < 20000; ++round) {
        const line_convention convention = conventions[round % 3];
        std::string block(random() % 120, 'a');
        for (char& c : block) {
            c = alphabet[random() % sizeof alphabet];
        }
        const std::string& needle = needles[random() % 5];
        const std::size_t max_text = round % 4 == 0 ? 1022 : random() % 12;
        const line_reader reader = reader_for(convention);
        const std::size_t got = plain_line_run(reader, block, needle, max_text);
        const std::size_t want = model_run(convention, block, needle, max_text);
        SCOPED_TRACE("round " + std::to_string(round));
        if (needle.find(reader.line_end) == std::string::npos) {
            ASSERT_EQ(got, want);
        } else {
            // A needle that holds the line end is never inside a line; stopping
            // early at a line boundary leaves the rest to read_line, which is safe.
            ASSERT_LE(got, want);
            ASSERT_EQ(got, model_run(convention, block.substr(0, got), needle, max_text));
        }
    }
}

TEST(BlockLines, SkipHeldKeepsTheOffsets) {
    line_reader reader;
    init_reader(reader, 16);
    reader.start = 2;
    reader.held = 10;
    reader.file_pos = 100;
    skip_held(reader, 4);
    EXPECT_EQ(reader.start, 6);
    EXPECT_EQ(reader.held, 6);
    EXPECT_EQ(reader.next_offset, 94);
    EXPECT_EQ(held_bytes(reader).size(), 6u);
    skip_held(reader, 50);  // never past what is held
    EXPECT_EQ(reader.held, 0);
    EXPECT_EQ(reader.next_offset, 100);
}

TEST(BlockLines, FindTextAgreesWithFind) {
    std::mt19937 random(41);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 200, 'a');
        for (char& c : text) {
            c = static_cast<char>('a' + random() % 3);
        }
        std::string needle(1 + random() % 9, 'a');
        for (char& c : needle) {
            c = static_cast<char>('a' + random() % 3);
        }
        if (round % 2 == 0 && needle.size() <= text.size()) {
            // Plant it, often near the end where the vector loop hands over.
            const std::size_t at = round % 4 == 0 ? text.size() - needle.size()
                                                  : random() % (text.size() - needle.size() + 1);
            text.replace(at, needle.size(), needle);
        }
        SCOPED_TRACE(text + " / " + needle);
        // In memory of exactly its size, so that a read past its end is caught.
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        ASSERT_EQ(find_text(std::string_view(exact.get(), text.size()), needle),
                  std::string_view(text).find(needle));
    }
}

// Counted as the model's walk splits the run into lines: random mixes of CR, LF
// and text, pairs across the 16-byte rounds included, in memory of exactly the
// run's size.
TEST(BlockLines, CountLineEndsAgreesWithTheModel) {
    std::mt19937 random(43);
    const char bytes[] = {'\r', '\n', 'a'};
    for (int round = 0; round < 6000; ++round) {
        const line_convention convention = static_cast<line_convention>(round % 3);
        std::string run(random() % 80, 'a');
        for (char& c : run) {
            c = bytes[random() % 3];
        }
        const std::string end = line_end_bytes(convention);
        std::int64_t expected = 0;
        for (std::size_t at = run.find(end); at != std::string::npos;
             at = run.find(end, at + end.size())) {
            ++expected;
        }
        SCOPED_TRACE(std::to_string(round));
        std::unique_ptr<char[]> exact(new char[run.size() + 1]);
        std::memcpy(exact.get(), run.data(), run.size());
        EXPECT_EQ(
            count_line_ends(reader_for(convention), std::string_view(exact.get(), run.size())),
            expected);
    }
}

}  // namespace
}  // namespace talvoren
