// What the fuzz targets share: in-memory file services, fatal() turned into an
// exception, a plain reference line splitter, and a reader of the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fs/file_services.h"
#include "textio/buffered_writer.h"

namespace talvoren::fuzz {

// Every service fails; the base of memory_services, so that a call the targets
// do not expect answers with a failure instead of reaching the host.
class failing_services : public file_services {
public:
    bool lfn_on_drive_letter(char) override { return false; }
    int get_short_path(const std::string&, std::string&) override { return -1; }
    int get_long_path(const std::string&, std::string&) override { return -1; }
    int lfn_get_current_dir(int, std::string&) override { return -1; }
    int lfn_open(const std::string&, int, unsigned) override { return -1; }
    int lfn_rename(const std::string&, const std::string&) override { return -1; }
    int lfn_get_attributes(const std::string&, unsigned&) override { return -1; }
    int lfn_set_attributes(const std::string&, unsigned) override { return -1; }
    int lfn_get_write_time(const std::string&, file_time&) override { return -1; }
    int lfn_set_write_time(const std::string&, const file_time&) override { return -1; }
    int make_directory(const std::string&) override { return -1; }
    int find_first(const std::string&, unsigned, find_record&) override { return -1; }
    int find_next(find_record&) override { return -1; }
    int current_drive() override { return 2; }
    int current_directory(int, std::string&) override { return -1; }
    int set_attributes(const std::string&, unsigned) override { return -1; }
    int open(const std::string&, int, int) override { return -1; }
    long read(int, char*, long) override { return -1; }
    long write(int, const char*, long) override { return -1; }
    std::int64_t seek(int, std::int64_t, int) override { return -1; }
    int close(int) override { return -1; }
    int delete_file(const std::string&) override { return -1; }
    int rename(const std::string&, const std::string&) override { return -1; }
    int get_file_time(int, file_time&) override { return -1; }
    int set_file_time(int, const file_time&) override { return -1; }
    int copy_permissions(int, int) override { return -1; }
    int get_file_stamp(int, file_stamp&) override { return -1; }
    int flush_file(int) override { return -1; }
    int flush_directories(const std::vector<std::string>&, std::size_t&) override { return -1; }
    int replace_file(int, const std::string&, const std::string&, const file_stamp*) override {
        return -1;
    }
};

// Files are strings keyed by path; open, read, write, seek and close are served,
// everything else fails. `fail_reads_after` lets that many reads succeed and
// fails every later one (-1: never); `failed_reads` counts the refused ones.
class memory_services : public file_services_wrapper {
public:
    memory_services() : file_services_wrapper(&failing_) {}

    std::map<std::string, std::string> files;
    bool long_names = true;
    long fail_reads_after = -1;
    long reads = 0;
    long failed_reads = 0;

    // Opens `path` (created empty when missing) and returns its handle.
    int open_path(const std::string& path);
    const std::string& bytes(int handle) const;

    bool lfn_on_drive_letter(char) override { return long_names; }
    int current_drive() override { return 2; }
    int open(const std::string& path, int flags, int permission) override;
    int lfn_open(const std::string& path, int flags, unsigned attributes) override;
    long read(int handle, char* buffer, long count) override;
    long write(int handle, const char* buffer, long count) override;
    std::int64_t seek(int handle, std::int64_t offset, int origin) override;
    int close(int handle) override;

private:
    struct open_file {
        std::string path;
        std::int64_t position = 0;
    };
    int open_existing(const std::string& path, int flags);

    failing_services failing_;
    std::map<int, open_file> handles_;
    int next_handle_ = 5;
};

// A sink that keeps every byte it is given.
class string_sink : public byte_sink {
public:
    std::string bytes;
    status put(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return std::nullopt;
    }
};

// Installs `services` for the life of the object and restores the host's after.
struct scoped_services {
    explicit scoped_services(file_services* services) { set_fs(services); }
    ~scoped_services() { set_fs(nullptr); }
    scoped_services(const scoped_services&) = delete;
    scoped_services& operator=(const scoped_services&) = delete;
};

// What fatal() ended a run with, thrown by the hook that install_fatal_hook sets.
struct fatal_called {
    int code;
    std::string message;
};

// Makes every fatal() throw fatal_called and sends standard output (the
// progress lines) to /dev/null. Call once, from LLVMFuzzerInitialize.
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
