// Reading the option words into run_options, with their checks and escapes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/run_options.h"

namespace talvoren {

// Reads words 2 to the last of `words` (entry 0 reserved, word 1 the
// file pattern) into `options`. Ends the run through fatal() at the first fault.
void parse_options(const std::vector<std::string>& words, run_options& options);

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
