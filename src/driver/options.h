// Reading the option words into run_options, with their checks and escapes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "driver/run_options.h"
#include "fs/file_services.h"

namespace talvoren {

// A /D or /L word, kept for resolve_options: its letter and its value (quotes
// removed; upper case for /D), in the order given.
struct path_word {
    char letter = 0;
    std::string value;
};

// The option words as read, before anything is asked of the disk.
struct parsed_options {
    run_options options;  // all but the destination, which resolve_options fills in
    std::vector<path_word> paths;
    status error;  // the first fault of the words themselves; no word after it was read
};

// Reads words 2 to the last of `words` (entry 0 reserved, word 1 the
// file pattern); touches no file.
parsed_options parse_options(const std::vector<std::string>& words);

// Checks the /D and /L values on `files` in the order given and fills in
// `options`; returns the first fault, a path's or the words' own, whichever
// stood first. A destination relative to its drive's current directory is made
// to start at the root.
[[nodiscard]] status resolve_options(const parsed_options& parsed, file_services& files,
                                     run_options& options);

// The most threads /J accepts.
constexpr int max_threads = 64;

// The thread count when /J is not given: the processors the process may run on,
// at most 8.
int default_threads();

// Whether the option words (2 on) hold /C: the run's messages then go to
// standard error from the start, before the options are read.
bool asks_for_check(const std::vector<std::string>& words);

// The character that `text` encodes at `pos`; advances `pos` past what it used.
// A backslash the table does not know stands for itself.
char parse_escape(const std::string& text, std::size_t& pos);

// The value with every escape sequence replaced; ends at a decoded NUL.
std::string decode_option_value(const std::string& value);

// The destination for a /D value (quotes removed, upper case): a drive is
// prefixed when the value has no colon, and a backslash appended.
std::string normalize_destination(const std::string& value, int current_drive);

}  // namespace talvoren
