// The section scanner: copies one source file to its output, replacing the body of
// every tagged section with the library's body of the same id.
#pragma once

#include <cstdint>
#include <string>

#include "library/library.h"
#include "merge/progress.h"
#include "merge/tags.h"
#include "textio/buffered_writer.h"
#include "textio/line_reader.h"

namespace talvoren {

struct merge_source {
    int handle = -1;
    line_reader* reader = nullptr;
    std::string name;  // the file's name for messages
};

// Scans the source into `out` (flushed before it returns) and returns the number
// of substitutions. `line_buffer` holds line_buffer_size bytes. Every error ends
// the run through fatal(), after `progress` was told (file_aborted before a
// section error, file_failed before a read error).
std::int64_t merge_file(merge_source& source, buffered_writer& out, const section_tags& tags,
                        library& lib, char* line_buffer, progress_sink& progress);

}  // namespace talvoren
