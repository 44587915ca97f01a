// The section scanner: copies one source file to its output, replacing the body of
// every tagged section with the library's body of the same id.
#pragma once

#include <string>

#include "library/library.h"
#include "merge/tags.h"
#include "textio/buffered_writer.h"
#include "textio/line_reader.h"

namespace talvoren {

struct merge_source {
    int handle = -1;
    line_reader* reader = nullptr;
    std::string name;  // the file's name for messages
};

// Prints "Processing \"name\": ", scans the source into `out` (flushed before it
// returns), prints "completed - N substitution(s)\n" and returns N. Every error
// ends the run through fatal().
int merge_file(merge_source& source, buffered_writer& out, const section_tags& tags, library& lib,
               char* line_buffer);

}  // namespace talvoren
