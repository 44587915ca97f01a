// Rows of check cases run end to end: each builds one tree in several scratch
// copies, runs the tool with /C in one and without it in another, and checks
// that the check says what the run does: the same error at the same file, or a
// diff whose headers name exactly the files the run changed and which, applied
// with the host's patch tools (POSIX: git apply and patch -p1), gives exactly
// the tree the run left.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace talvoren::test {

// Relative path ('/' between components) -> bytes; a path ending in '/' is a
// directory, a value beginning with "-> " a symbolic link (read_tree only), "|"
// a FIFO (read_tree only).
using file_tree = std::map<std::string, std::string>;

void write_tree(const std::string& root, const file_tree& files);
// Every entry below `root`, links and FIFOs not followed.
file_tree read_tree(const std::string& root);

struct check_row {
    const char* what;
    file_tree files;                // besides lib.ini
    std::vector<std::string> args;  // the run's arguments, without /C
    int code;                       // the run's exit code
    // With an error: how the run's last line begins; "" leaves it to the run.
    std::string message = "";
    std::function<void(const std::string& root)> setup = {};  // more of the tree
};

// The library of every row: section x with two lines, version 1.
extern const char check_rows_library[];

// Runs `row` and checks the check against the run.
void expect_check_matches_run(const check_row& row);

// The paths the headers of a check's output name as written ("b/" and quotes
// taken off), new empty files' blocks included.
std::vector<std::string> diff_header_paths(const std::string& out);

// Applies `diff` with each of the host's patch tools in a copy made by `make`
// and expects each copy to equal `wanted` afterwards (defined by the host's
// support; a host without such tools applies nothing).
void expect_diff_gives(const std::string& diff, const std::function<void(const std::string&)>& make,
                       const file_tree& wanted, const scratch_dir& scratch);

}  // namespace talvoren::test
