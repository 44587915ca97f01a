// The section library: an INI-like file of "[id:ver]" sections. Only the sections
// of the chosen version are indexed (id, body offset, body line count); a body is
// read from the open file when it is first copied and kept, within a fixed
// budget, for its later copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"
#include "fs/owned_handle.h"
#include "textio/line_reader.h"

namespace talvoren {

class buffered_writer;

struct lib_entry {
    std::string id;                // text between the prefix and version_key
    std::int64_t body_offset = 0;  // offset of the line behind the header
    std::int32_t body_lines = 0;   // number of body lines
};

struct library {
    file_services* files = nullptr;        // what the library is read through
    owned_handle handle;                   // held open for the run, closed with the library
    std::string name;                      // library_path as /L gave it, for messages
    line_reader reader;                    // library_reader
    std::vector<lib_entry> section_index;  // in library order
    // ASCII-lower-cased id -> position in section_index of the first entry with
    // that id, so that lookups do not walk the whole index.
    std::unordered_map<std::string, std::size_t> first_by_id;
    // Bodies as they were written, by position in section_index and line end
    // (see body_cache_key). The library is held open with writing denied for the
    // whole run, so a kept body stays what the file holds.
    std::unordered_map<std::size_t, std::string> kept_bodies;
    std::size_t kept_bytes = 0;  // counted against body_cache_budget
    // The file as it was opened. The deny-write lock is advisory on some hosts,
    // so every read from the file is followed by a look at its size and
    // last-write time: a library written in place since it was opened ends the
    // run instead of giving files a body it never held. (Not its status-change
    // time, which a rename over its name moves: that leaves the open file as it
    // was.) Unchecked when the services cannot describe the file.
    file_stamp opened_stamp;
    bool stamp_known = false;
};

// Bytes of library bodies kept in memory at most, bookkeeping included.
constexpr std::size_t body_cache_budget = 4u << 20;

// ":" + version + suffix, the text that marks a header of the chosen version. The
// version ends at its first NUL; a suffix of character 0 adds nothing.
std::string make_version_key(const std::string& version, char suffix);

// Opens the library at `path` (deny-write, held open for the run) and indexes the
// sections of `version` whose headers are enclosed by `prefix` and `suffix` into
// `lib`. Fails with "error opening library file" (2), "no section found in
// library" (1), or the read_error messages with the library's name; a library
// that changed while it was indexed fails with "error reading from \"name\"" (2).
// The handle, once open, is in `lib` also then. Every read of it, the body
// copies' too, goes through `files`.
[[nodiscard]] status open_library(file_services& files, const std::string& path,
                                  const std::string& version, char prefix, char suffix,
                                  library& lib);

// First entry whose id equals `id` with ASCII letter case ignored, or nullptr.
const lib_entry* find_section(const library& lib, const std::string& id);

// Writes the entry's body lines to `out`, `line_end` between two lines and none
// after the last; each line up to its first NUL. The first copy reads the lines
// into `line_buffer` (line_buffer_size bytes); a body kept from an earlier copy
// with the same line end is written from memory. Returns 0, or the failure that
// stopped the copy: read_failed, read_too_long, or read_end_of_file when the
// library ends before the counted lines do (it changed since it was indexed);
// read_failed too when the file's size or write time is not what it was at open,
// checked after the lines are read (the bytes written may then be wrong, and the
// caller must end the run). May be called from several threads at once, each with
// its own `out` and `line_buffer`.
int copy_section_body(library& lib, const lib_entry& entry, buffered_writer& out,
                      const char* line_end, char* line_buffer);

// The error of a failed copy_section_body: "error reading from \"name\"" (2) for
// a failed read or a library that changed or lost lines, "string too long in
// \"name\"" (4) for a line too long, with the library's name.
run_error copy_error(const library& lib, int failure);

}  // namespace talvoren
