#include "textio/line_reader.h"

#include <cstring>

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// The first line end in the `n` bytes at `p`, or nullptr. In CR LF mode a CR
// counts only when an LF follows it; a CR as the very last byte may pair with the
// first byte of the next read, which `pending_cr` reports.
const char* find_line_end(const line_reader& reader, const char* p, std::int32_t n,
                          bool& pending_cr) {
    const std::size_t size = static_cast<std::size_t>(n);
    if (reader.crlf == 0) {
        return static_cast<const char*>(std::memchr(p, reader.line_end, size));
    }
    const char* end = p + size;
    const char* q = p;
    while (q < end) {
        q = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(end - q)));
        if (q == nullptr) {
            return nullptr;
        }
        if (q + 1 == end) {
            pending_cr = true;
            return nullptr;
        }
        if (q[1] == '\n') {
            return q;
        }
        ++q;
    }
    return nullptr;
}

void empty_buffer(line_reader& reader) {
    reader.held = 0;
    reader.start = 0;
}

file_services& services(const line_reader& reader) {
    return reader.files != nullptr ? *reader.files : fs();
}

}  // namespace

void init_reader(line_reader& reader, int block_size) {
    file_services* files = reader.files;
    reader = line_reader();
    reader.files = files;
    reader.buffer.assign(static_cast<std::size_t>(block_size < 1 ? 1 : block_size), '\0');
}

line_convention detect_line_end(int handle, line_reader& reader) {
    if (reader.buffer.empty()) {
        init_reader(reader);
    }
    // Only the file's first 1024 bytes decide the convention. A block that holds
    // them is kept for the first lines; a smaller block cannot keep them all, so
    // read_line starts again at offset 0.
    const long capacity = static_cast<long>(reader.buffer.size());
    const bool keep_block = capacity >= detect_size;
    char first[detect_size];
    char* into = keep_block ? reader.buffer.data() : first;
    const long want = keep_block ? capacity : detect_size;
    long got = services(reader).read_at(handle, 0, into, want);
    const bool ok = got >= 0 && got <= want;
    if (!ok) {
        got = 0;
    }
    const std::size_t n = static_cast<std::size_t>(got < detect_size ? got : detect_size);
    const bool has_cr = std::memchr(into, '\r', n) != nullptr;
    const bool has_lf = std::memchr(into, '\n', n) != nullptr;

    empty_buffer(reader);
    reader.file_pos = 0;
    reader.next_offset = 0;
    reader.at_end = false;
    if (keep_block) {
        reader.held = static_cast<std::int32_t>(got);
        reader.file_pos = got;
        reader.at_end = got < want;
    }
    // A failure here shows up as a read error on the first line.
    reader.failed = !ok;

    if (has_lf && !has_cr) {
        reader.line_end = '\n';
        reader.crlf = 0;
        return unix_lf;
    }
    if (has_cr && !has_lf) {
        reader.line_end = '\r';
        reader.crlf = 0;
        return mac_cr;
    }
    reader.line_end = '\r';
    reader.crlf = 1;
    return dos_crlf;
}

std::int64_t reader_seek(int /*handle*/, line_reader& reader, std::int64_t offset) {
    empty_buffer(reader);
    if (offset < 0) {
        reader.failed = true;
        return -1;
    }
    // Every refill reads at the reader's own offset, so no seek is needed: a body
    // copy of the library costs one read, not a seek and a read.
    reader.file_pos = offset;
    reader.failed = false;
    reader.at_end = false;
    return offset;
}

int read_line(int handle, line_reader& reader, char* line_out, std::int32_t limit) {
    if (reader.failed) {
        return read_failed;
    }
    if (reader.buffer.empty()) {
        init_reader(reader);
    }
    const long capacity = static_cast<long>(reader.buffer.size());
    const std::int64_t max_length = limit;  // text and terminator must stay below it
    std::int64_t e = 0;                     // bytes of the line already in line_out
    bool pending_cr = false;                // a CR ended the last block (CR LF mode)
    bool at_end = false;

    for (;;) {
        if (reader.held == 0) {
            // A read that gave fewer bytes than asked met the end of the file (the
            // file is held open with writing denied), so no read is made to hear it
            // again.
            const long got = reader.at_end
                                 ? 0
                                 : services(reader).read_at(handle, reader.file_pos,
                                                            reader.buffer.data(), capacity);
            if (got < 0 || got > capacity) {
                return read_failed;
            }
            reader.at_end = got < capacity;
            reader.file_pos += got;
            reader.start = 0;
            reader.held = static_cast<std::int32_t>(got);
            if (pending_cr) {
                pending_cr = false;
                if (got > 0 && reader.buffer[0] == '\n') {
                    // The CR already in line_out and this LF are one line end.
                    --e;
                    line_out[e] = '\0';
                    reader.start = 1;
                    reader.held -= 1;
                    break;
                }
            }
            if (got == 0) {
                if (limit > 0) {
                    line_out[e] = '\0';
                }
                at_end = true;
                break;
            }
        }

        const char* block = reader.buffer.data() + reader.start;
        const std::int32_t n = reader.held;
        const char* hit = find_line_end(reader, block, n, pending_cr);
        if (hit == nullptr) {
            if (e + n >= max_length) {
                return read_too_long;
            }
            std::memcpy(line_out + e, block, static_cast<std::size_t>(n));
            e += n;
            reader.held = 0;
            continue;
        }
        const std::int32_t k = static_cast<std::int32_t>(hit - block);
        if (e + k + 1 >= max_length) {
            return read_too_long;
        }
        std::memcpy(line_out + e, block, static_cast<std::size_t>(k));
        e += k;
        line_out[e] = '\0';
        // A start offset instead of moving the rest of the block keeps each line's
        // cost to its own bytes.
        const std::int32_t consumed = k + (reader.crlf != 0 ? 2 : 1);
        reader.start += consumed;
        reader.held -= consumed;
        break;
    }

    reader.next_offset = reader.file_pos - reader.held;
    if (at_end && e == 0) {
        return read_end_of_file;
    }
    return static_cast<int>(e);
}

status read_error(int result, const std::string& file_name) {
    if (result == read_failed) {
        return make_error(exit_io_error, "error reading from \"%s\"", file_name.c_str());
    }
    if (result == read_too_long) {
        return make_error(exit_string_too_long, "string too long in \"%s\"", file_name.c_str());
    }
    return std::nullopt;
}

const char* line_end_bytes(line_convention convention) {
    switch (convention) {
        case unix_lf:
            return "\n";
        case mac_cr:
            return "\r";
        case dos_crlf:
        default:
            return "\r\n";
    }
}

}  // namespace talvoren
