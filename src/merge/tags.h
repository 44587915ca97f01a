// The remarks and tag texts of one file: from /B and /E, or guessed from the
// extension of its short name.
#pragma once

#include <optional>
#include <string>

namespace talvoren {

struct section_tags {
    std::string start_tag;   // begin remark + " TALV:"
    std::string end_tag;     // begin remark + " /TALV:"
    std::string end_remark;  // may be empty; ends at its first NUL for every reader
};

// The remarks the options gave (/B, /E); an empty optional means "guess".
struct remark_options {
    std::optional<std::string> begin_remark;
    std::optional<std::string> end_remark;
    // /T: what is not given is taken from the comment-style table by the file's
    // long name instead of being guessed from its short name.
    bool by_language = false;
};

// Builds the tags of the file with `short_name`; each remark comes from its own
// option when given, else from the guessing table by the name's extension.
section_tags prepare_tags(const std::string& short_name, const remark_options& remarks);

// The tags of a file as the run's options choose them. Without by_language, as
// prepare_tags. With it, the table's row for `long_name` fills in what /B and /E
// left open; a name the table does not know has no tags (an empty optional)
// unless /B was given, and then its end remark is /E or empty.
std::optional<section_tags> choose_tags(const std::string& short_name, const std::string& long_name,
                                        const remark_options& remarks);

}  // namespace talvoren
