// The text of a hunk as unified diffs write it: its "@@" ranges and its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvoren {

// Lines of context around each change.
constexpr std::size_t context_lines = 3;

// "@@ -old +new @@" and its line end; `*_begin` counts lines from 0.
void append_hunk_header(std::string& out, std::size_t old_begin, std::size_t old_count,
                        std::size_t new_begin, std::size_t new_count);

// `mark` (' ', '-' or '+') and the line; a line without an LF is followed by
// "\ No newline at end of file".
void append_hunk_line(std::string& out, char mark, std::string_view line);

}  // namespace talvoren
