// The comment styles of the languages a repository holds, chosen by a file's
// long name (/T). One table, kept as data, serves the run, the tests and the
// manual page.
#pragma once

#include <cstddef>
#include <string>

namespace talvoren {

struct comment_style {
    const char* begin_remark;
    const char* end_remark;  // "" when the end of the line closes the comment
};

struct comment_style_row {
    const char* language;
    // Blank-separated names: ".ext" matches every name that ends in it, any other
    // word matches a whole name ("Makefile"); a word ending in ".*" matches every
    // name that begins with what stands before the '*' ("Dockerfile.*").
    // Letter case is ignored.
    const char* names;
    comment_style style;
};

// The table's rows, tried in order: the first row with a matching word decides.
const comment_style_row* comment_style_rows(std::size_t& count);

// The row for a long file name (the name only, no directory), or null when the
// table does not know it.
const comment_style_row* find_comment_style(const std::string& long_name);

}  // namespace talvoren
