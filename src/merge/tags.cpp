#include "merge/tags.h"

#include <cstddef>
#include <utility>

#include "base/ascii_case.h"
#include "merge/comment_styles.h"

namespace talvoren {

namespace {

struct remark_guess {
    const char* extensions[3];  // unused places are null
    const char* begin_remark;
    const char* end_remark;
};

// Tried in order; the first row that lists the extension decides.
const remark_guess guessing_table[] = {
    {{".C", ".H", ".API"}, "/*", "*/"},          {{".CPP", ".HPP", nullptr}, "//", ""},
    {{".HTM", nullptr, nullptr}, "<!--", "-->"}, {{".PRG", ".CH", nullptr}, "*", ""},
    {{".MNU", nullptr, nullptr}, ";", ""},       {{".INI", ".SYS", ".BAT"}, "rem", ""},
};
const remark_guess other_extension = {{nullptr, nullptr, nullptr}, "#", ""};

// The row for a short name, judged by its extension from the first dot on.
const remark_guess& guess_for(const std::string& short_name) {
    std::size_t dot = short_name.find('.');
    if (dot == std::string::npos) {
        return other_extension;
    }
    const std::string extension = short_name.substr(dot);
    for (const remark_guess& row : guessing_table) {
        for (const char* listed : row.extensions) {
            if (listed != nullptr && equal_ignoring_ascii_case(extension, listed)) {
                return row;
            }
        }
    }
    return other_extension;
}

section_tags tags_from(const std::string& begin_remark, std::string end_remark) {
    section_tags tags;
    tags.start_tag = begin_remark + " TALV:";
    tags.end_tag = begin_remark + " /TALV:";
    tags.end_remark = std::move(end_remark);
    return tags;
}

}  // namespace

section_tags prepare_tags(const std::string& short_name, const remark_options& remarks) {
    const remark_guess& guess = guess_for(short_name);
    return tags_from(remarks.begin_remark ? *remarks.begin_remark : guess.begin_remark,
                     remarks.end_remark ? *remarks.end_remark : guess.end_remark);
}

std::optional<section_tags> choose_tags(const std::string& short_name, const std::string& long_name,
                                        const remark_options& remarks) {
    if (!remarks.by_language) {
        return prepare_tags(short_name, remarks);
    }
    const comment_style_row* row = find_comment_style(long_name);
    if (row == nullptr && !remarks.begin_remark) {
        return std::nullopt;
    }
    // Known to the table, or /B given: the end remark is /E, the row's, or none.
    const char* row_end = row != nullptr ? row->style.end_remark : "";
    return tags_from(remarks.begin_remark ? *remarks.begin_remark : row->style.begin_remark,
                     remarks.end_remark ? *remarks.end_remark : row_end);
}

}  // namespace talvoren
