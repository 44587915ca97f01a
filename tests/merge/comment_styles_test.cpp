/*
 * Checks how a file's long name selects a row of the comment-style table and how that row's
 * remarks become section tags. Lookups are tried first with fixed names, then with names built
 * from the words of the table itself, so a new row is covered without a new case here. Another
 * test sets explicit remark options against the table. The last one walks the table and the
 * embedded manual page side by side, so a change to a row's language, names or remarks must be
 * made in both.
 */
#include "merge/comment_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_files.h"
#include "merge/tags.h"

namespace talvoren {
namespace {

struct lookup_case {
    const char* name;
    const char* language;  // null: not known
};

// Case does not matter, and a bare "c" is not taken for the extension ".c". A suffix behind a
// whole name counts for Dockerfile but not for Makefile, and "Dockerfile." with nothing behind the
// dot finds no row.
TEST(CommentStyles, LookUpByLongName) {
    const lookup_case cases[] = {
        {"main.c", "C"},
        {"MAIN.C", "C"},
        {"db.h", "C"},
        {"db_impl.cc", "C++"},
        {"x.CPP", "C++"},
        {"table.inl", "C++"},
        {"CMakeLists.txt", "CMake"},
        {"cmakelists.TXT", "CMake"},
        {"notes.txt", nullptr},
        {"util.cmake", "CMake"},
        {"Makefile", "Makefile"},
        {"makefile", "Makefile"},
        {"rules.mk", "Makefile"},
        {"Makefile.am", nullptr},
        {"Dockerfile", "Dockerfile"},
        {"Dockerfile.dev", "Dockerfile"},
        {"Dockerfile.", nullptr},
        {"api.dockerfile", "Dockerfile"},
        {"README.md", "Markdown"},
        {"index.html", "HTML"},
        {"logo.svg", "XML, SVG"},
        {"setup.py", "Python"},
        {"build.sh", "Shell"},
        {".bashrc", "Shell"},
        {".gitignore", "git and editor settings"},
        {"query.sql", "SQL"},
        {"init.lua", "Lua"},
        {"main.f90", "Fortran"},
        {"init.vim", "Vim script"},
        {"core.clj", "Clojure"},
        {"boot.asm", "Assembler"},
        {"start.S", "GNU assembler"},
        {"make.bat", "Batch"},
        {"setup.ps1", "PowerShell"},
        {"thesis.tex", "TeX, LaTeX"},
        {"app.erl", "Erlang"},
        {"README", nullptr},
        {"data.json", nullptr},
        {"archive.tar.gz", nullptr},
        {"c", nullptr},
        {"", nullptr},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.name);
        const comment_style_row* row = find_comment_style(c.name);
        if (c.language == nullptr) {
            // The message is built only when the check fails, that is when row is not null, so
            // reading row->language is valid here.
            EXPECT_EQ(row, nullptr) << row->language;
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->language, c.language);
        }
    }
}

// A name for every word of a row: "x.ext", the whole name, or "Stem.dev".
std::vector<std::string> names_for(const comment_style_row& row) {
    std::vector<std::string> names;
    // Words are parted by single blanks. A doubled blank would yield an empty name, which finds no
    // row and so fails the test that uses it.
    std::string words = row.names;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t blank = words.find(' ', at);
        if (blank == std::string::npos) {
            blank = words.size();
        }
        const std::string word = words.substr(at, blank - at);
        if (word[0] == '.') {
            // The size check in the next branch keeps size() - 2 from wrapping around for a word
            // of one letter.
            names.push_back("x" + word);
        } else if (word.size() > 2 && word.compare(word.size() - 2, 2, ".*") == 0) {
            // Only the star is dropped: "Stem.*" becomes "Stem." and then "Stem.dev".
            names.push_back(word.substr(0, word.size() - 1) + "dev");
        } else {
            names.push_back(word);
        }
        // Behind the last word this is size() + 1, which ends the loop.
        at = blank + 1;
    }
    return names;
}

// No word of a row is shadowed by an earlier row, and every row gives its own
// remarks through /T, where /B and /E still win.
TEST(CommentStyles, EveryWordReachesItsRow) {
    std::size_t count = 0;
    const comment_style_row* rows = comment_style_rows(count);
    // With an empty table the loops below would check nothing and still pass.
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::string& name : names_for(rows[i])) {
            SCOPED_TRACE(name);
            // Compares addresses, so a row with equal contents elsewhere in the table does not
            // pass.
            EXPECT_EQ(find_comment_style(name), &rows[i]);
            remark_options remarks;
            remarks.by_language = true;
            // The short name stays the same for every row, so the differing tags can only come
            // from the long name.
            const std::optional<section_tags> tags = choose_tags("X.TXT", name, remarks);
            ASSERT_TRUE(tags.has_value());
            EXPECT_EQ(tags->start_tag, std::string(rows[i].style.begin_remark) + " TALV:");
            EXPECT_EQ(tags->end_tag, std::string(rows[i].style.begin_remark) + " /TALV:");
            EXPECT_EQ(tags->end_remark, rows[i].style.end_remark);
        }
    }
}

struct choice_case {
    const char* what;
    const char* long_name;
    remark_options remarks;
    bool known;
    const char* start_tag;
    const char* end_remark;
};

TEST(CommentStyles, OptionsWinOverTheTable) {
    const choice_case cases[] = {
        {"table", "a.cc", {std::nullopt, std::nullopt, true}, true, "// TALV:", ""},
        {"/B wins", "a.c", {std::string("REM"), std::nullopt, true}, true, "REM TALV:", "*/"},
        {"/E wins", "a.html", {std::nullopt, std::string("]"), true}, true, "<!-- TALV:", "]"},
        {"unknown", "a.png", {std::nullopt, std::string("]"), true}, false, "", ""},
        {"unknown with /B", "a.png", {std::string(";"), std::nullopt, true}, true, "; TALV:", ""},
        {"without /T, the short name's guess", "a.cc", {}, true, "# TALV:", ""},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<section_tags> tags = choose_tags("A.CC", c.long_name, c.remarks);
        ASSERT_EQ(tags.has_value(), c.known);
        if (tags) {
            EXPECT_EQ(tags->start_tag, c.start_tag);
            EXPECT_EQ(tags->end_remark, c.end_remark);
        }
    }
}

// Works in a single pass, so a backslash added for a '-' is not escaped again: "--" becomes
// "\-\-".
std::string roff_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// The manual page shows the table as it is: every row's language, names and
// remarks, in order.
TEST(CommentStyles, TheManualPageShowsTheTable) {
    std::string page;
    for (const embedded_file& file : embedded_files) {
        if (std::string(file.name) == "man/talvoren.1") {
            page.assign(reinterpret_cast<const char*>(file.bytes), file.size);
        }
    }
    ASSERT_FALSE(page.empty());
    std::size_t count = 0;
    const comment_style_row* rows = comment_style_rows(count);
    std::size_t at = page.find("Language@Names@Begin@End\n");
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 0; i < count; ++i) {
        const comment_style_row& row = rows[i];
        SCOPED_TRACE(row.language);
        const std::string names = roff_text(row.names);
        // The end remark is read without a null check, so a row without one must hold an empty
        // string.
        const std::string end =
            *row.style.end_remark == '\0' ? "(empty)" : roff_text(row.style.end_remark);
        // The names start an input line, where roff would take a leading dot for a request; "\&"
        // in front prevents that.
        const std::string entry = "\n" + roff_text(row.language) + "@T{\n" +
                                  (names[0] == '.' ? "\\&" : "") + names + "\nT}@" +
                                  roff_text(row.style.begin_remark) + "@" + end + "\n";
        const std::size_t found = page.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry;
        if (found != std::string::npos) {
            // Stays on the entry's final line end, which is also the first character of the next
            // entry. Searching onward from here makes a row out of order count as not found.
            at = found + entry.size() - 1;
        }
    }
    EXPECT_EQ(page.find("@T{\n", at), std::string::npos) << "a row the table lacks";
}

}  // namespace
}  // namespace talvoren
