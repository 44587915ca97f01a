#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles/memory_file_services.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

std::string show(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%d>", c);
            shown += buf;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Decodes every character of `text`, NULs included, by repeated parse_escape.
std::string decode_all(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size())
        out += parse_escape(text, pos);
    return out;
}

TEST(ParseEscape, Table) {
    const std::pair<const char*, std::string> cases[] = {
        {"abc", "abc"},
        {"\\a\\A\\b\\f\\n\\N\\r\\t\\v", "\a\a\b\f\n\n\r\t\v"},
        {"\\\\\\?\\'\\\"", "\\?'\""},
        {"\\d65", "A"},
        {"\\101", "A"},
        {"\\x41", "A"},
        {"\\X4a", "J"},
        {"\\d256", std::string("\x19") + "6"},
        {"\\400", " 0"},
        {"\\x414", "A4"},
        {"\\xg", std::string(1, '\0') + "g"},
        {"\\d", std::string(1, '\0')},
        {"\\d1000", "d0"},
        {"\\d0100", "\n0"},  // at most three digits, leading zeros among them
        {"\\0", std::string(1, '\0')},
        {"\\08", std::string(1, '\0') + "8"},
        {"\\777", std::string("?") + "7"},
        {"\\q", "\\q"},
        {"\\9", "\\9"},
        {"ab\\", "ab\\"},
        {"\\x3c\\x3e", "<>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value: ") + c.first);
        EXPECT_EQ(show(decode_all(c.first)), show(c.second));
    }
}

TEST(DecodeOptionValue, EndsAtDecodedNul) {
    EXPECT_EQ(decode_option_value("ab\\x00cd"), "ab");
    EXPECT_EQ(decode_option_value("a\\nb"), "a\nb");
    EXPECT_EQ(decode_option_value(""), "");
    EXPECT_EQ(decode_option_value("\\q"), "\\q");
}

TEST(NormalizeDestination, Table) {
    const int drive_c = 2;
    const std::pair<const char*, const char*> cases[] = {
        {"OUT", "C:OUT\\"}, {"\\OUT", "C:\\OUT\\"}, {"D:\\OUT\\", "D:\\OUT\\"}, {"D:", "D:\\"},
        {"", "C:"},         {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(normalize_destination(c.first, drive_c), c.second);
    }
}

// Messages go to standard error from the first word on when any option word is
// /C (with anything behind the letter, as the switch reads it); the file pattern
// and other patterns never count.
TEST(AsksForCheck, Table) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"", "x", "/C"}, true},    {{"", "x", "/Z", "/c"}, true},  {{"", "x", "/Cfoo"}, true},
        {{"", "/C", "/V1"}, false}, {{"", "x", "C", "/LC"}, false}, {{"", "x", "/"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asks_for_check(c.first), c.second) << c.first.size();
    }
}

// The words as a run reads them: entry 0 reserved, word 1 the file pattern.
std::vector<std::string> words_of(std::vector<std::string> options) {
    options.insert(options.begin(), {"", "*.C"});
    return options;
}

// Reading the words asks nothing of the disk: a library or destination that is
// not there is found only when the options are resolved, and its fault then
// stands where its word stood among the words' own faults.
TEST(ResolveOptions, PathFaultsKeepTheirPlaceAmongTheWordsFaults) {
    const struct {
        std::vector<std::string> options;
        const char* message;  // "" when the options resolve
    } cases[] = {
        {{"/LC:\\NOPE.INI", "/Z", "/V1"}, "library file \"C:\\NOPE.INI\" not found"},
        {{"/Z", "/LC:\\NOPE.INI", "/V1"}, "unknown option: /Z"},
        {{"/V1", "/DC:\\NODIR", "/I\\x", "/LC:\\LIB.INI"},
         "invalid destination directory (C:\\NODIR)"},
        {{"/V1", "/I\\x", "/DC:\\NODIR", "/LC:\\LIB.INI"}, "invalid ignore pattern (\\x)"},
        // Checks after the last word come after every path's.
        {{"/LC:\\LIB.INI", "/DC:\\NODIR"}, "invalid destination directory (C:\\NODIR)"},
        {{"/LC:\\LIB.INI", "/Dc:\\out"}, "version not specified"},
        // Every /L is checked, the last one used; only the first /D counts.
        {{"/LC:\\NOPE.INI", "/LC:\\LIB.INI", "/V1"}, "library file \"C:\\NOPE.INI\" not found"},
        {{"/V1", "/LC:\\LIB.INI", "/Dc:\\out", "/DC:\\NODIR"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        test::memory_file_services mem;
        mem.write_file("C:\\LIB.INI", "[a:1]\n");
        mem.make_dir("C:\\OUT");
        test::fs_override use(&mem);
        const parsed_options parsed = parse_options(words_of(c.options));
        run_options options;
        const status error = resolve_options(parsed, mem, options);
        if (*c.message == '\0') {
            ASSERT_FALSE(error) << error->message;
            EXPECT_EQ(*options.library_path, "C:\\LIB.INI");
            EXPECT_EQ(options.destination, "C:\\OUT\\");
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, 1);
            EXPECT_EQ(error->message, c.message);
        }
    }
}

TEST(ParseOptions, LeavesPathsUncheckedAndTheDestinationUnresolved) {
    test::memory_file_services mem;  // holds nothing: a check would fail
    test::fs_override use(&mem);
    const parsed_options parsed = parse_options(words_of({"/LX:\\LIB.INI", "/V1", "/Dnope"}));
    EXPECT_FALSE(parsed.error);
    EXPECT_EQ(*parsed.options.library_path, "X:\\LIB.INI");
    EXPECT_TRUE(parsed.options.has_destination);
    EXPECT_EQ(parsed.options.destination, "");
    ASSERT_EQ(parsed.paths.size(), 2u);
    EXPECT_EQ(parsed.paths[1].value, "NOPE");
}

TEST(ParseOptions, ThreadCount) {
    const struct {
        const char* word;
        int threads;  // 0: refused
    } cases[] = {
        {"/J1", 1},  {"/J4", 4},    {"/j64", 64},         {"/J\"8\"", 8}, {"/J007", 7},
        {"/J", 0},   {"/J0", 0},    {"/J65", 0},          {"/J-1", 0},    {"/J4x", 0},
        {"/J 4", 0}, {"/J0004", 4}, {"/J99999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const parsed_options parsed = parse_options(words_of({"/LX:\\L.INI", "/V1", c.word}));
        if (c.threads == 0) {
            ASSERT_TRUE(parsed.error);
            EXPECT_EQ(parsed.error->code, 1);
            EXPECT_EQ(parsed.error->message.rfind("invalid thread count (", 0), 0u)
                << parsed.error->message;
        } else {
            ASSERT_FALSE(parsed.error) << parsed.error->message;
            EXPECT_EQ(parsed.options.threads, c.threads);
        }
    }
    // Without /J: the cores, at most 8.
    const parsed_options plain = parse_options(words_of({"/LX:\\L.INI", "/V1"}));
    EXPECT_EQ(plain.options.threads, default_threads());
    EXPECT_GE(default_threads(), 1);
    EXPECT_LE(default_threads(), 8);
}

}  // namespace
}  // namespace talvoren
