// A unified diff of a file too large to hold with its new text, made while the
// new text is produced: the old text is read by offset, equal lines are compared
// as they come and forgotten, and only a changed region with its context is
// held. A region ends where both texts meet again in `anchor_lines` equal lines;
// it is diffed as unified_diff does while it is within `region_budget` bytes and
// replaced whole past it. The hunks carry three lines of context and are merged
// as unified_diff merges them; the diff is exact, though for a large file not
// always a shortest one. Memory: a few blocks, plus the changed regions and the
// diff text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diff/unified_diff.h"

namespace talvoren {

// Texts that together hold at most this many bytes are diffed whole
// (append_unified_diff); larger ones go through stream_diff.
constexpr std::size_t whole_text_budget = 8u << 20;

// The file as it is, read by offset.
class old_text_source {
public:
    virtual ~old_text_source() = default;
    // Up to `size` bytes from `offset` into `out`; fewer only at the end of the text.
    virtual std::size_t read(std::uint64_t offset, char* out, std::size_t size) = 0;
};

struct stream_diff_options {
    std::size_t region_budget = whole_text_budget;  // bytes of a region diffed line by line
    std::size_t anchor_lines = 8;                   // equal lines that end a region
};

class stream_diff {
public:
    // Diffs `old` against a new text whose first `equal_prefix` bytes are old's
    // and whose rest put_new() gives. `file` gives the names and old_missing (its
    // texts are not read); hunks are appended to `out` as they are done, behind
    // the file's headers.
    stream_diff(old_text_source& old, std::uint64_t equal_prefix, const diff_file& file,
                std::string& out, const stream_diff_options& options = {});
    void put_new(const char* data, std::size_t size);
    // After the last byte of the new text.
    void finish();

private:
    void skip_equal_prefix(std::uint64_t equal_prefix);
    bool next_old(std::string& line);
    void drain();
    void step(std::string line);
    bool add_old(std::string line, std::uint64_t offset);
    bool add_new(std::string line);
    std::uint64_t window_hash(const std::vector<std::uint64_t>& hashes, std::size_t last) const;
    bool windows_equal(std::size_t old_last, std::size_t new_last) const;
    void resolve(std::size_t old_last, std::size_t new_last);
    void emit_region(std::size_t old_count, std::size_t new_count);
    void clear_region();
    void equal_line(std::string_view line);
    void changed_line(char mark, std::string_view line);
    void close_hunk();

    old_text_source& old_;
    std::string old_name_;
    std::string new_name_;
    bool old_missing_;
    std::string& out_;
    stream_diff_options options_;

    // The old text: the next line starts at old_offset_; one block is held.
    std::vector<char> block_;
    std::uint64_t block_start_ = 0;
    std::size_t block_size_ = 0;
    std::uint64_t old_offset_ = 0;
    std::uint64_t old_end_ = UINT64_MAX;  // where a short read met the end

    // New lines still to be stepped through, and the start of one not yet ended.
    std::deque<std::string> queue_;
    std::string partial_;

    // The changed region: its lines on both sides, where each old line starts,
    // each line's hash, and the first place each window of anchor_lines lines
    // ends at (by the window's hash).
    bool in_region_ = false;
    std::vector<std::string> region_old_;
    std::vector<std::uint64_t> region_old_offsets_;
    std::vector<std::uint64_t> region_old_hashes_;
    std::vector<std::string> region_new_;
    std::vector<std::uint64_t> region_new_hashes_;
    std::unordered_map<std::uint64_t, std::size_t> old_windows_;
    std::unordered_map<std::uint64_t, std::size_t> new_windows_;

    // The hunk being written: the equal lines before a change when none is open
    // (at most context_lines), or the equal lines since its last change.
    std::deque<std::string> before_;
    std::vector<std::string> gap_;
    bool hunk_open_ = false;
    bool headers_written_ = false;
    std::string hunk_;
    std::size_t old_line_ = 0;  // number of the next old line, from 0
    std::size_t new_line_ = 0;
    std::size_t hunk_old_begin_ = 0;
    std::size_t hunk_new_begin_ = 0;
    std::size_t hunk_old_count_ = 0;
    std::size_t hunk_new_count_ = 0;
};

}  // namespace talvoren
