// Shared helpers of the tests: scratch directories, files as bytes, running the
// built binary, expecting an error in-process; the test doubles' fixtures with them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "doubles/fixtures.h"
#include "fs/file_services.h"
#include "library/library.h"

namespace talvoren::test {

// A fresh directory under the system's temporary directory, removed (with all
// it holds) when the object goes. Its path is in the host's form (on Windows a
// drive path with backslashes, in long form); `/` joins a relative part.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // The directory as a DOS path ending in a backslash ("C:\tmp\x\").
    std::string dos() const;

private:
    std::string path_;
};

// The DOS path of a host path (on POSIX on drive C, whose root is the host's).
std::string dos_path(const std::string& host_path);

void write_file(const std::string& host_path, const std::string& bytes);
std::string read_file(const std::string& host_path);
bool file_exists(const std::string& host_path);
void make_dir(const std::string& host_path);

// The short (8.3) name the host layer gives the entry at `host_path` (the system
// makes its own on Windows); empty, and the test failed, when there is none.
std::string short_name_of(const std::string& host_path);

// `text`'s lines in byte order: runs over several files print them in the order
// the host lists the directory, which only POSIX fixes.
std::string sorted_lines(const std::string& text);

// The command tail a POSIX host rebuilds from these arguments: joined by blanks,
// an empty argument or one with a blank (and no quote) quoted, '/' turned into
// '\' in the file patterns (the first argument, unless it is a /P word, and every
// one that does not begin with '/') and in the /L, /D and /P values. Windows hands the tool
// its command line as it stands; given this tail there, a test means the same
// on both hosts.
std::string command_tail_of(const std::vector<std::string>& args);

// Result of running the built binary.
struct run_result {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the talvoren binary with `args` in the directory `cwd`, standard input
// from the null device; captures both streams and the exit code. The binary sees
// the command tail a POSIX host builds from `args` (on Windows that tail is its
// command line), so that a test means the same on both hosts. On POSIX the
// binary is guard_tool(): TALVOREN_GUARD_TOOL points every end-to-end test at
// another build.
run_result run_tool(const std::vector<std::string>& args, const std::string& cwd);

// The progress line of a file that was processed with `count` substitutions.
std::string completed(const std::string& name, int count = 1);

// The host's view of a file: its read-only state and its last-write time (on
// Windows in 100 ns steps, so tests use times that both hosts keep exactly).
void set_read_only(const std::string& host_path, bool read_only);
bool is_read_only(const std::string& host_path);
file_time modified_time_of(const std::string& host_path);
// Hides the entry at `host_path`, whose name begins with a dot, from a plain
// search: on POSIX the dot does it, on Windows the hidden attribute.
void hide_dot_entry(const std::string& host_path);
void set_modified_time(const std::string& host_path, const file_time& time);

// A range of `size` bytes of address space that is reserved but never touched,
// so it takes no memory (for tests that hand the writer more than it may pass
// in one call); null when the host cannot reserve it. Freed with release_range.
const char* reserve_range(std::size_t size);
void release_range(const char* range, std::size_t size);

// Holds a file open for writing with every other access refused, as another
// program would, for the life of the object.
class file_holder {
public:
    explicit file_holder(const std::string& host_path);
    ~file_holder();
    file_holder(const file_holder&) = delete;
    file_holder& operator=(const file_holder&) = delete;

private:
    std::intptr_t handle_ = -1;
};

// Runs `body`, which ends by throwing thrown_error (throw_if_error); returns what
// was caught. Fails the test when `body` returns normally.
thrown_error expect_thrown_error(const std::function<void()>& body);

}  // namespace talvoren::test
