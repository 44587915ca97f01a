// In-place text helpers that the option reader and the line-oriented parts share.
// A blank is the space character only.
#pragma once

#include <cstddef>
#include <string>

namespace talvoren {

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
