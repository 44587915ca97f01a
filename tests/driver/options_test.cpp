#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
}  // namespace talvoren
