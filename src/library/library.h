// The section library: an INI-like file of "[id:ver]" sections. Only the sections
// of the chosen version are indexed (id, body offset, body line count); bodies are
// read from the open file each time they are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/run_options.h"
#include "textio/line_reader.h"

namespace talvoren {

class buffered_writer;

struct lib_entry {
    std::string id;                // text between the prefix and version_key
    std::int64_t body_offset = 0;  // offset of the line behind the header
    std::int32_t body_lines = 0;   // number of body lines
};

struct library {
    int handle = -1;
    std::string name;                      // library_path as /L gave it, for messages
    line_reader reader;                    // library_reader
    std::vector<lib_entry> section_index;  // in library order
    // ASCII-lower-cased id -> position in section_index of the first entry with
    // that id, so that lookups do not walk the whole index.
    std::unordered_map<std::string, std::size_t> first_by_id;
};

// ":" + version + suffix, the text that marks a header of the chosen version. The
// version ends at its first NUL; a suffix of character 0 adds nothing.
std::string make_version_key(const std::string& version, char suffix);

// Opens the library named by options.library_path (deny-write, held open for the
// run) and indexes the sections of options.version. Ends the run with
// "error opening library file" (2), "no section found in library" (1), or the
// check_read messages with the library's name.
library open_library(const run_options& options);

// First entry whose id equals `id` with ASCII letter case ignored, or nullptr.
const lib_entry* find_section(const library& lib, const std::string& id);

// Writes the entry's body lines to `out`, `line_end` between two lines and none
// after the last; each line up to its first NUL. Uses `line_buffer`
// (line_buffer_size bytes) for each line. Read errors, too-long lines and a
// library that ends before the counted lines end the run with the library's name.
void copy_section_body(library& lib, const lib_entry& entry, buffered_writer& out,
                       const char* line_end, char* line_buffer);

}  // namespace talvoren
