// Whole lines taken straight from a line reader's block, for a caller that copies
// lines unchanged: it learns how far such lines reach with a few searches over the
// block instead of handing them back one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/line_reader.h"

namespace talvoren {

// The bytes `reader` has read from its file and not yet handed back.
std::string_view held_bytes(const line_reader& reader);

// Hands back the first `count` held bytes (at most `held`), which the caller took
// as whole lines; next_offset follows as if read_line had read them.
void skip_held(line_reader& reader, std::size_t count);

// Length of the longest start of `block` that consists of whole lines in
// `reader`'s convention, each followed by its line end, each of at most
// `max_text` characters, and none holding `needle` anywhere (behind a NUL byte
// too). What is left is for read_line: a line without its line end in the block,
// a longer one, or one that holds `needle`.
std::size_t plain_line_run(const line_reader& reader, std::string_view block,
                           std::string_view needle, std::size_t max_text);

// How many lines end in `run`, whole lines in `reader`'s convention (in CR LF
// mode only the pair CR LF ends a line).
std::int64_t count_line_ends(const line_reader& reader, std::string_view run);

// Position of the first occurrence of `needle` in `text`, or npos; the same
// answer as std::string_view::find, found with a vector search where the host
// has one.
std::size_t find_text(std::string_view text, std::string_view needle);

}  // namespace talvoren
