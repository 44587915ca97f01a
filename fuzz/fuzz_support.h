// What the fuzz targets share: the test doubles (in-memory file services, a
// returned error thrown), a plain reference line splitter, and a reader of
// the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doubles/fixtures.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"

namespace talvoren::fuzz {

// The test doubles the targets share with the tests.
using test::fs_override;
using test::memory_file_services;
using test::recording_services;
using test::string_sink;
using test::thrown_error;

// Writes `bytes` as the file `path` of `files` and opens it for reading and
// writing; returns the handle.
int open_text(memory_file_services& files, const std::string& path, const std::string& bytes);

// Sends standard output (the progress lines) to /dev/null. Call once, from LLVMFuzzerInitialize.
void prepare_process();

// One line as the line reader must give it: its result (a length or
// read_too_long), its text and the offset behind its line end.
struct reference_line {
    int result = 0;
    std::string text;
    std::int64_t next_offset = 0;
};

// The convention the first 1024 bytes of `bytes` choose (a line_convention).
int reference_convention(const std::string& bytes);

// Splits `bytes` by the line ends of `convention` with the limits of read_line
// for a buffer of `limit` bytes: a line with a line end holds at most limit - 2
// characters, a last line without one limit - 1. A line over its limit is the
// last entry, with result read_too_long.
std::vector<reference_line> reference_lines(const std::string& bytes, int convention,
                                            std::int32_t limit);

// Takes the fuzzer's bytes from the front: single bytes, numbers and strings.
class byte_source {
public:
    byte_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte();  // 0 when exhausted
    // Up to the next `separator` (dropped) or the end.
    std::string until(char separator);
    std::string rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Aborts with `what` on standard error: the finding of a target's check.
[[noreturn]] void fail(const char* what);
inline void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

}  // namespace talvoren::fuzz
