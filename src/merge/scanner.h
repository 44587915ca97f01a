// The section scanner: copies one source file to its output, replacing the body of
// every tagged section with the library's body of the same id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/library.h"
#include "merge/progress.h"
#include "merge/survey.h"
#include "merge/tags.h"
#include "textio/buffered_writer.h"
#include "textio/line_reader.h"

namespace talvoren {

struct merge_source {
    int handle = -1;
    line_reader* reader = nullptr;
    std::string name;  // the file's name for messages
};

// A section added at the top of a file that lacks it.
struct added_section {
    std::string id;  // as its tags name it
    const lib_entry* entry = nullptr;
};

// What goes in front of a file's first line (/A): the sections, each written as
// an update of it would leave it, in the file's line end, behind the first
// `kept_lines` lines (and behind a UTF-8 byte order mark), then one empty line
// when anything follows.
struct insertion {
    std::vector<added_section> sections;
    int kept_lines = 0;
};

// Scans the source into `out` (flushed before it returns) and sets
// `substitutions` to their number, sections added by `insert` included.
// `line_buffer` holds line_buffer_size bytes. Returns the first error, marked as
// a section error (file_end::aborted) or another one met with the file in hand
// (file_end::failed); what was written before it is flushed.
// When `strays` is given, every line that holds the tag keyword outside a tag
// (survey.h) is noted there with its line number.
[[nodiscard]] status merge_file(merge_source& source, buffered_writer& out,
                                const section_tags& tags, library& lib, char* line_buffer,
                                std::int64_t& substitutions, const insertion* insert = nullptr,
                                stray_report* strays = nullptr);

}  // namespace talvoren
