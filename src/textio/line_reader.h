// Buffered line reader over a file_services handle, for files in any of the three
// line-end conventions. Lines are handed back without their line end; offsets of
// lines are exact so that a caller can return to a line later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

enum line_convention : int { dos_crlf = 0, unix_lf = 1, mac_cr = 2 };

// Results of read_line that are not lengths.
constexpr int read_end_of_file = -1;
constexpr int read_too_long = -2;
constexpr int read_failed = -3;

// Every line of every file is read into one buffer of this size, with this limit:
// a line with a line end holds at most 1022 characters, a last line without one 1023.
constexpr int line_buffer_size = 1024;

// Block size of the readers the tool uses; the line-end convention is always
// chosen from the first 1024 bytes, whatever the block size.
constexpr int default_block_size = 256 * 1024;

// How many bytes at the start of a file decide its line-end convention.
constexpr int detect_size = 1024;

struct line_reader {
    std::vector<char> buffer;        // block buffer; its size is the block size
    std::int32_t held = 0;           // bytes not yet handed back, from buffer.data() + start
    std::int32_t start = 0;          // where the held bytes begin within buffer
    char line_end = '\r';            // CR or LF
    std::uint8_t crlf = 1;           // 1 when a line ends with CR LF
    std::int64_t next_offset = 0;    // offset of the first byte behind the last line
    std::int64_t file_pos = 0;       // file offset of the next refill (read_at)
    bool failed = false;             // the first read failed: the next read_line gives -3
    bool at_end = false;             // a read gave fewer bytes than asked: the file ends there
    file_services* files = nullptr;  // what reads the handle; nullptr: the installed services
};

// Gives `reader` a block buffer of `block_size` bytes (at least 1) and empties
// it; the services it reads through stay.
void init_reader(line_reader& reader, int block_size = default_block_size);

// Chooses the convention from the file's first 1024 bytes and keeps its first
// block for read_line, which starts at offset 0 wherever the handle stands. Both
// CR and LF, or neither, give dos_crlf. When the first read fails, the next
// read_line answers -3.
line_convention detect_line_end(int handle, line_reader& reader);

// Goes on at `offset` (a next_offset noted earlier) and empties the buffer; the
// convention stays. The reader keeps its offset itself and refills with read_at,
// so the jump costs no call. Returns `offset`, or -1 for a negative one (the next read_line then
// answers -3, as it does when a later read fails).
std::int64_t reader_seek(int handle, line_reader& reader, std::int64_t offset);

// Reads the next line into `line_out` (at least `limit` bytes), NUL-terminated and
// without its line end; NUL bytes inside the line are passed through. Returns its
// length, or -1 at the end of the file, -2 when the line does not fit (a line with
// a line end may hold limit - 2 characters, a last line without one limit - 1),
// -3 when reading fails. After a length or -1, next_offset is exact.
int read_line(int handle, line_reader& reader, char* line_out, std::int32_t limit);

// The check every caller of read_line makes: no error for a length or -1; for -3
// code 2 and "error reading from \"name\"", for -2 code 4 and "string too long
// in \"name\"".
status read_error(int result, const std::string& file_name);

// The bytes written for one line end of a convention ("\r\n", "\n" or "\r").
const char* line_end_bytes(line_convention convention);

}  // namespace talvoren
