// The lines of a text as patch tools see them, and numbers for them by content,
// so that the diff compares lines as integers.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace talvoren {

// Splits `text` after every LF. Each line keeps its bytes and its LF (a CR before
// the LF is part of the line); a last line without an LF is a line too. A text with
// CR line ends only is therefore one line. An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Gives every line of `old_lines` and `new_lines` a number such that two lines get
// the same number exactly when their bytes are equal. Lines are hashed and equal
// hashes are confirmed byte by byte. Fills `old_ids` and `new_ids`, one per line.
void number_lines(const std::vector<std::string_view>& old_lines,
                  const std::vector<std::string_view>& new_lines, std::vector<std::size_t>& old_ids,
                  std::vector<std::size_t>& new_ids);

}  // namespace talvoren
