/*
 * Checks how a short file name and two optional remark options become the tag texts that
 * prepare_tags returns. The first test walks a table: a row gives a name, the options and the bare
 * remarks expected, and the loop builds both tags from them before comparing. The second test
 * passes one very long begin remark and expects it back whole in both tags.
 */
#include "merge/tags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talvoren {
namespace {

struct tags_case {
    const char* short_name;
    // Without a value the remark is guessed from the name; a value replaces the guess for that
    // remark alone.
    std::optional<std::string> begin_option;
    std::optional<std::string> end_option;
    const char* begin_remark;  // expected
    const char* end_remark;    // expected
};

TEST(PrepareTags, GuessingTableAndOptions) {
    const std::nullopt_t none = std::nullopt;
    const tags_case cases[] = {
        {"MAIN.C", none, none, "/*", "*/"},
        {"main.c", none, none, "/*", "*/"},
        {"DEFS.H", none, none, "/*", "*/"},
        {"X.API", none, none, "/*", "*/"},
        {"X.CPP", none, none, "//", ""},
        {"X.HPP", none, none, "//", ""},
        {"INDEX.HTM", none, none, "<!--", "-->"},
        {"INDEX~1.HTM", none, none, "<!--", "-->"},  // index.html judged by its short name
        {"PROG.PRG", none, none, "*", ""},
        {"DEFS.CH", none, none, "*", ""},
        {"MENU.MNU", none, none, ";", ""},
        {"WIN.INI", none, none, "rem", ""},
        {"CONFIG.SYS", none, none, "rem", ""},
        {"AUTOEXEC.BAT", none, none, "rem", ""},
        {"autoexec.bat", none, none, "rem", ""},
        {"MAKEFILE", none, none, "#", ""},
        {"X.ASM", none, none, "#", ""},
        {"X.CXX", none, none, "#", ""},
        {"X.", none, none, "#", ""},
        // The extension runs from the first dot: A.B.C is ".B.C", not ".C".
        {"A.B.C", none, none, "#", ""},
        {"X.HTML", none, none, "#", ""},
        {"X.CP", none, none, "#", ""},
        // Each remark from its own option, the other guessed.
        {"X.C", std::string("REM"), none, "REM", "*/"},
        {"X.BAT", std::string("REM"), none, "REM", ""},
        {"X.HTM", none, std::string("]]"), "<!--", "]]"},
        {"X.C", std::string("{"), std::string("}"), "{", "}"},
        {"X.HTM", std::string(""), std::string(""), "", ""},
    };
    for (const tags_case& c : cases) {
        SCOPED_TRACE(std::string("short name ") + c.short_name);
        section_tags tags =
            prepare_tags(c.short_name, remark_options{c.begin_option, c.end_option});
        EXPECT_EQ(tags.start_tag, std::string(c.begin_remark) + " TALV:");
        EXPECT_EQ(tags.end_tag, std::string(c.begin_remark) + " /TALV:");
        EXPECT_EQ(tags.end_remark, c.end_remark);
    }
}

// With 300 characters of remark the start tag is 306 long and the end tag 307, so a fixed buffer
// sized for ordinary remarks would cut them.
TEST(PrepareTags, LongBeginRemarkFits) {
    section_tags tags = prepare_tags("X.C", remark_options{std::string(300, 'b'), std::nullopt});
    EXPECT_EQ(tags.start_tag, std::string(300, 'b') + " TALV:");
    EXPECT_EQ(tags.end_tag, std::string(300, 'b') + " /TALV:");
}

}  // namespace
}  // namespace talvoren
