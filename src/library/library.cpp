#include "library/library.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "base/ascii_case.h"
#include "base/fatal.h"
#include "base/run_error.h"
#include "base/text.h"
#include "fs/file_services.h"
#include "textio/buffered_writer.h"

namespace talvoren {

namespace {

// Length of the line's text as every reader of it sees it: up to its first NUL.
std::size_t text_length(const char* line, int length) {
    const void* nul = std::memchr(line, '\0', static_cast<std::size_t>(length));
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - line)
                          : static_cast<std::size_t>(length);
}

constexpr std::size_t no_key = static_cast<std::size_t>(-1);
// What keeping one body costs beside its bytes (map node, string), so that the
// budget bounds the memory also for many short bodies.
constexpr std::size_t kept_overhead = 64;

// The key of an entry's body written with `line_end`: its position in the index
// and which of the three line ends; no_key for an entry outside the index or
// another line end.
std::size_t body_cache_key(const library& lib, const lib_entry& entry, const char* line_end,
                           std::size_t line_end_length) {
    const lib_entry* first = lib.section_index.data();
    if (line_end == nullptr || &entry < first || &entry >= first + lib.section_index.size()) {
        return no_key;
    }
    const std::string_view end(line_end, line_end_length);
    const std::size_t kind = end == "\r\n" ? 0 : end == "\n" ? 1 : end == "\r" ? 2 : 3;
    if (kind == 3) {
        return no_key;
    }
    return static_cast<std::size_t>(&entry - first) * 3 + kind;
}

int open_library_file(file_services& files, const std::string& path) {
    const int flags = open_read | share_deny_write;
    if (files.lfn_on_drive(path)) {
        return files.lfn_open(path, flags, 0);
    }
    return files.open(path, flags, permit_read);
}

// The scan over the library: outside a wanted section, or inside one whose line
// count grows with every body line.
struct index_scan {
    library& lib;
    char prefix;
    char suffix;
    std::string version_key;
    bool inside = false;
    std::int32_t count = 0;
    status error;  // set once the scan cannot go on

    void close_section() {
        lib.section_index.back().body_lines = count;
        inside = false;
    }

    // Outside: the prefix first, version_key anywhere behind it.
    void try_header(const char* first, const char* end) {
        const std::string_view rest(first + 1, static_cast<std::size_t>(end - first - 1));
        const std::size_t key = rest.find(version_key);
        if (key == std::string_view::npos) {
            return;
        }
        lib_entry entry;
        entry.id.assign(rest.data(), key);
        entry.body_offset = lib.reader.next_offset;
        lib.first_by_id.emplace(ascii_lower(entry.id), lib.section_index.size());
        lib.section_index.push_back(std::move(entry));
        inside = true;
        count = 0;
    }

    void line(char* text, std::size_t length) {
        length = trim_right(text, length);
        const char* end = text + length;
        const char* first = skip_blanks(text);
        const bool starts_with_prefix = first < end && *first == prefix;
        if (inside) {
            // Inside, only prefix ... suffix ends the body, whatever its version.
            if (!(starts_with_prefix && end[-1] == suffix)) {
                if (count == std::numeric_limits<std::int32_t>::max()) {
                    error = make_error(exit_string_too_long, "string too long in \"%s\"",
                                       lib.name.c_str());
                    return;
                }
                ++count;
                return;
            }
            close_section();
        }
        if (starts_with_prefix) {
            try_header(first, end);
        }
    }
};

// True when the library's size and write time are still those it was opened
// with, or cannot be told.
bool unchanged(const library& lib) {
    if (!lib.stamp_known) {
        return true;
    }
    file_stamp now;
    return lib.files->get_file_stamp(lib.handle.get(), now) == 0 &&
           now.size == lib.opened_stamp.size &&
           now.modified.seconds == lib.opened_stamp.modified.seconds &&
           now.modified.nanoseconds == lib.opened_stamp.modified.nanoseconds;
}

}  // namespace

// Block size of the library reader once the index is built.
constexpr std::size_t body_block_size = 4096;

std::string make_version_key(const std::string& version, char suffix) {
    std::string key = ":";
    key.append(version.c_str());
    if (suffix != '\0') {
        key += suffix;
    }
    return key;
}

status open_library(file_services& files, const std::string& path, const std::string& version,
                    char prefix, char suffix, library& lib) {
    lib.files = &files;
    lib.name = path;
    lib.handle = owned_handle(files, open_library_file(files, lib.name));
    if (!lib.handle.open()) {
        return make_error(exit_io_error, "error opening library file");
    }
    lib.stamp_known = files.get_file_stamp(lib.handle.get(), lib.opened_stamp) == 0;
    lib.reader.files = &files;
    init_reader(lib.reader);
    detect_line_end(lib.handle.get(), lib.reader);

    index_scan scan{lib, prefix, suffix, make_version_key(version, suffix), false, 0, std::nullopt};
    std::vector<char> line(line_buffer_size);
    for (;;) {
        const int n = read_line(lib.handle.get(), lib.reader, line.data(), line_buffer_size);
        if (status error = read_error(n, lib.name)) {
            return error;
        }
        if (n == read_end_of_file) {
            break;
        }
        scan.line(line.data(), text_length(line.data(), n));
        if (scan.error) {
            return scan.error;
        }
    }
    if (scan.inside) {
        scan.close_section();
    }
    if (!unchanged(lib)) {
        return copy_error(lib, read_failed);
    }
    if (lib.section_index.empty()) {
        return make_error(exit_bad_parameters, "no section found in library");
    }
    // The scan wanted large blocks; a body copy reads a few lines from a seek, so
    // later reads ask for small blocks instead of refilling 64 KiB every time.
    lib.reader.buffer.resize(body_block_size);
    lib.reader.buffer.shrink_to_fit();
    return std::nullopt;
}

const lib_entry* find_section(const library& lib, const std::string& id) {
    if (!lib.first_by_id.empty()) {
        auto found = lib.first_by_id.find(ascii_lower(id));
        return found != lib.first_by_id.end() ? &lib.section_index[found->second] : nullptr;
    }
    // An index built by hand, without the lookup table: walk it.
    const std::string wanted = ascii_lower(id);
    for (const lib_entry& entry : lib.section_index) {
        if (entry.id.size() == wanted.size() && ascii_lower(entry.id) == wanted) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {

// Held by copy_section_body while it looks up, reads or keeps a body.
std::mutex& body_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

int copy_section_body(library& lib, const lib_entry& entry, buffered_writer& out,
                      const char* line_end, char* line_buffer) {
    const std::size_t line_end_length = line_end != nullptr ? std::strlen(line_end) : 0;
    const std::size_t key = body_cache_key(lib, entry, line_end, line_end_length);
    // A kept body is never dropped or changed, and the map's entries stay where
    // they are: it is written without the lock, which only its lookup needs.
    std::unique_lock<std::mutex> hold(body_lock());
    if (key != no_key) {
        auto kept = lib.kept_bodies.find(key);
        if (kept != lib.kept_bodies.end()) {
            const std::string& body = kept->second;
            hold.unlock();
            out.write(body.data(), body.size());
            return 0;
        }
    }
    // The file's reader and the cache are one for all threads: a body is read
    // under the lock.
    // What is written is kept while it fits the budget.
    std::string body;
    bool keep = key != no_key && lib.kept_bytes + kept_overhead <= body_cache_budget;
    auto put = [&](const char* data, std::size_t size) {
        out.write(data, size);
        if (keep) {
            keep = lib.kept_bytes + kept_overhead + body.size() + size <= body_cache_budget;
            if (keep) {
                body.append(data, size);
            }
        }
    };
    reader_seek(lib.handle.get(), lib.reader, entry.body_offset);
    for (std::int32_t i = 0; i < entry.body_lines; ++i) {
        const int n = read_line(lib.handle.get(), lib.reader, line_buffer, line_buffer_size);
        if (n < 0) {
            // At the end, the library lost lines since it was indexed: copying on
            // would write a body that is not the library's.
            return n;
        }
        put(line_buffer, text_length(line_buffer, n));
        if (i + 1 < entry.body_lines) {
            put(line_end, line_end_length);
        }
    }
    // A write into the file updates its times before its bytes, so a read that
    // saw new bytes is followed by a state that differs.
    if (!unchanged(lib)) {
        return read_failed;
    }
    if (keep) {
        lib.kept_bytes += kept_overhead + body.size();
        lib.kept_bodies.emplace(key, std::move(body));
    }
    return 0;
}

run_error copy_error(const library& lib, int failure) {
    if (status error = read_error(failure, lib.name)) {
        return *error;
    }
    return make_error(exit_io_error, "error reading from \"%s\"", lib.name.c_str());
}

}  // namespace talvoren
