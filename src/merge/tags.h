// The remarks and tag texts of one file: from /B and /E, or guessed from the
// extension of its short name.
#pragma once

#include <string>

#include "driver/run_options.h"
#include "fs/dos/file_spec.h"

namespace talvoren {

struct section_tags {
    std::string start_tag;   // begin remark + " TALV:"
    std::string end_tag;     // begin remark + " /TALV:"
    std::string end_remark;  // may be empty; ends at its first NUL for every reader
};

// Builds the file's tags; each remark comes from its own option when given, else
// from the guessing table by the short name's extension.
section_tags prepare_tags(const file_entry& entry, const run_options& options);

}  // namespace talvoren
