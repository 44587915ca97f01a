// The command tail and its words, and the in-place text helpers that the option
// reader and the line-oriented parts share. A blank is the space character only.
#pragma once

#include <string>
#include <vector>

namespace talvoren {

// The command tail rebuilt from the process's arguments (argv[1] on): joined by
// one blank; an argument that is empty or holds a blank, and holds no double
// quote, is enclosed in double quotes. In word 1 and in /L and /D values a '/' is
// turned into '\'.
std::string build_command_tail(int argc, const char* const* argv);

// Splits `tail` into words by the tool's quoting rules. The result's entry 0 is
// reserved and empty; words follow from entry 1. Its size is arg_count.
std::vector<std::string> split_command_tail(const std::string& tail);

// Removes one pair of enclosing double quotes (or a lone opening one) in place.
std::string& strip_quotes(std::string& text);
// Removes trailing blanks in place.
std::string& trim_right(std::string& text);
// Removes trailing blanks of the NUL-terminated `text` of `length` bytes in place
// and returns the new length.
std::size_t trim_right(char* text, std::size_t length);
// The first character of `text` that is not a blank (the terminator when none).
const char* skip_blanks(const char* text);

}  // namespace talvoren
