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
};

// Builds the tags of the file with `short_name`; each remark comes from its own
// option when given, else from the guessing table by the name's extension.
section_tags prepare_tags(const std::string& short_name, const remark_options& remarks);

}  // namespace talvoren
