/*
 * Builds a unified diff while the new text arrives in pieces, reading the old text by offset as it
 * is needed. put_new() cuts the pieces into lines and queues them, and step() compares each with
 * the next old line. A mismatch opens a region that grows on both sides until a run of
 * anchor_lines equal lines is found in both; resolve() then emits the region and returns to plain
 * comparison. equal_line() and changed_line() turn the outcome into hunks with context. finish()
 * must follow the last put_new(), since the last region and hunk are held until then.
 */
#include "diff/stream_diff.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "diff/diff_lines.h"
#include "diff/hunk_text.h"
#include "diff/shortest_edit.h"

namespace talvoren {

namespace {

constexpr std::size_t block_capacity = 256 * 1024;
constexpr std::uint64_t fnv_basis = 14695981039346656037ull;
constexpr std::uint64_t fnv_prime = 1099511628211ull;

std::uint64_t hash_of(std::string_view line) {
    std::uint64_t hash = fnv_basis;
    for (unsigned char c : line) {
        hash ^= c;
        hash *= fnv_prime;
    }
    return hash;
}

}  // namespace

stream_diff::stream_diff(old_text_source& old, std::uint64_t equal_prefix, const diff_file& file,
                         std::string& out, const stream_diff_options& options)
    : old_(old),
      old_name_(file.old_name),
      new_name_(file.new_name),
      old_missing_(file.old_missing),
      out_(out),
      options_(options),
      block_(block_capacity) {
    // With 0 lines window_hash() would mix in nothing and any two windows would match, so a region
    // would end at once on lines that differ.
    if (options_.anchor_lines == 0) {
        options_.anchor_lines = 1;
    }
    skip_equal_prefix(equal_prefix);
}

// The lines wholly inside the equal prefix are equal lines that no hunk needs
// but the last context_lines of them: they are counted, not held. The new text
// then starts with the bytes of the prefix's last, unfinished line.
void stream_diff::skip_equal_prefix(std::uint64_t equal_prefix) {
    std::uint64_t line_ends[context_lines + 1];  // the last ones, by count % size
    std::size_t ends = 0;
    for (std::uint64_t at = 0; at < equal_prefix;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), equal_prefix - at));
        const std::size_t got = old_.read(at, block_.data(), want);
        if (got == 0) {
            break;
        }
        const char* data = block_.data();
        for (const char* p = data; p < data + got;) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(data + got - p));
            if (lf == nullptr) {
                break;
            }
            p = static_cast<const char*>(lf) + 1;
            // A ring of four line ends is enough: the ends of the last three lines, and the end
            // before them, where the first of the three starts.
            line_ends[ends % (context_lines + 1)] = at + static_cast<std::uint64_t>(p - data);
            ++ends;
        }
        at += got;
    }
    const std::uint64_t line_start = ends == 0 ? 0 : line_ends[(ends - 1) % (context_lines + 1)];
    const std::size_t held = ends < context_lines ? ends : context_lines;
    old_offset_ = held == ends ? 0 : line_ends[(ends - held - 1) % (context_lines + 1)];
    std::string line;
    for (std::size_t k = 0; k < held && next_old(line); ++k) {
        before_.push_back(line);
    }
    // Both counters start after the skipped lines, so hunk headers carry positions in the whole
    // texts, not positions after the prefix.
    old_line_ = ends;
    new_line_ = ends;
    old_offset_ = line_start;
    partial_.resize(static_cast<std::size_t>(equal_prefix - line_start));
    std::size_t filled = 0;
    while (filled < partial_.size()) {
        const std::size_t got =
            old_.read(line_start + filled, &partial_[filled], partial_.size() - filled);
        if (got == 0) {
            break;
        }
        filled += got;
    }
    partial_.resize(filled);
    block_size_ = 0;
}

// The old line that starts at old_offset_, with its LF; false at the end.
bool stream_diff::next_old(std::string& line) {
    line.clear();
    // A line may span several blocks, so its parts are appended until an LF or the end of the
    // text. A last line without an LF is still returned as a line; the call after it returns
    // false.
    for (;;) {
        if (old_offset_ >= old_end_) {
            return !line.empty();
        }
        // The offset can also lie before the block, because resolve() moves it back to read lines
        // again.
        if (old_offset_ < block_start_ || old_offset_ >= block_start_ + block_size_) {
            block_start_ = old_offset_;
            block_size_ = old_.read(old_offset_, block_.data(), block_.size());
            // A short read is taken as the end of the old text, so the source may return less than
            // asked for only there.
            if (block_size_ < block_.size()) {
                old_end_ = block_start_ + block_size_;
            }
            if (block_size_ == 0) {
                return !line.empty();
            }
        }
        const char* from = block_.data() + (old_offset_ - block_start_);
        const std::size_t available =
            static_cast<std::size_t>(block_start_ + block_size_ - old_offset_);
        const void* lf = std::memchr(from, '\n', available);
        const std::size_t take =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1
                          : available;
        line.append(from, take);
        old_offset_ += take;
        if (lf != nullptr) {
            return true;
        }
    }
}

// Pieces may end anywhere: after "ab" and then "c\nd", the line "abc\n" is queued and "d" waits in
// partial_ for the next call or for finish().
void stream_diff::put_new(const char* data, std::size_t size) {
    while (size > 0) {
        const void* lf = std::memchr(data, '\n', size);
        if (lf == nullptr) {
            partial_.append(data, size);
            break;
        }
        const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
        partial_.append(data, take);
        queue_.push_back(std::move(partial_));
        partial_.clear();
        data += take;
        size -= take;
    }
    drain();
}

void stream_diff::drain() {
    while (!queue_.empty()) {
        // The line leaves the queue before step() runs, because step() can put lines back at the
        // front, and those must be compared before the ones already waiting.
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        step(std::move(line));
    }
}

// One new line: compared with the next old line outside a region; inside one,
// added to it with one more old line, so that both sides grow alike until they
// meet again.
void stream_diff::step(std::string line) {
    std::string old_line;
    // next_old() moves old_offset_ on, so the start of the line is noted first; resolve() needs it
    // to return to that line.
    const std::uint64_t at = old_offset_;
    if (!in_region_) {
        const bool have = next_old(old_line);
        if (have && old_line == line) {
            equal_line(line);
            return;
        }
        in_region_ = true;
        if (have && add_old(std::move(old_line), at)) {
            queue_.push_front(std::move(line));
            return;
        }
        add_new(std::move(line));
        return;
    }
    // When the new line completes an anchor, resolve() has already closed the region and may have
    // moved old_offset_, so no old line is read in this step.
    if (add_new(std::move(line))) {
        return;
    }
    if (next_old(old_line)) {
        add_old(std::move(old_line), at);
    }
}

// Hashes the anchor_lines line hashes that end at index `last`, in order. At least that many lines
// must be present, or the start index would wrap below zero; add_old() and add_new() check this
// first.
std::uint64_t stream_diff::window_hash(const std::vector<std::uint64_t>& hashes,
                                       std::size_t last) const {
    std::uint64_t hash = fnv_basis;
    for (std::size_t k = last + 1 - options_.anchor_lines; k <= last; ++k) {
        hash = (hash ^ hashes[k]) * fnv_prime;
        hash ^= hash >> 29;
    }
    return hash;
}

// Equal hashes do not prove equal lines, so the lines themselves are compared before a region may
// end on them.
bool stream_diff::windows_equal(std::size_t old_last, std::size_t new_last) const {
    for (std::size_t k = 0; k < options_.anchor_lines; ++k) {
        if (region_old_[old_last - k] != region_new_[new_last - k]) {
            return false;
        }
    }
    return true;
}

// Adds an old line and looks for the window that now ends with it among the new side's windows.
// Returns true when that closed the region; the region's vectors are then empty and its indexes no
// longer hold.
bool stream_diff::add_old(std::string line, std::uint64_t offset) {
    region_old_hashes_.push_back(hash_of(line));
    region_old_.push_back(std::move(line));
    region_old_offsets_.push_back(offset);
    const std::size_t last = region_old_.size() - 1;
    if (last + 1 < options_.anchor_lines) {
        return false;
    }
    const std::uint64_t hash = window_hash(region_old_hashes_, last);
    old_windows_.emplace(hash, last);
    const auto found = new_windows_.find(hash);
    if (found == new_windows_.end() || !windows_equal(last, found->second)) {
        return false;
    }
    resolve(last, found->second);
    return true;
}

// The mirror image of add_old(), without an offset: new lines cannot be read again, so resolve()
// returns the surplus ones to the queue from memory.
bool stream_diff::add_new(std::string line) {
    region_new_hashes_.push_back(hash_of(line));
    region_new_.push_back(std::move(line));
    const std::size_t last = region_new_.size() - 1;
    if (last + 1 < options_.anchor_lines) {
        return false;
    }
    const std::uint64_t hash = window_hash(region_new_hashes_, last);
    new_windows_.emplace(hash, last);
    const auto found = old_windows_.find(hash);
    if (found == old_windows_.end() || !windows_equal(found->second, last)) {
        return false;
    }
    resolve(found->second, last);
    return true;
}

// The region ends before the anchor's equal lines; what either side read past
// them goes back to be compared again.
void stream_diff::resolve(std::size_t old_last, std::size_t new_last) {
    const std::size_t old_count = old_last + 1 - options_.anchor_lines;
    const std::size_t new_count = new_last + 1 - options_.anchor_lines;
    emit_region(old_count, new_count);
    for (std::size_t j = new_count; j <= new_last; ++j) {
        equal_line(region_new_[j]);
    }
    // If the anchor ends with the last old line read, old_offset_ already stands right after it.
    if (old_last + 1 < region_old_.size()) {
        old_offset_ = region_old_offsets_[old_last + 1];
    }
    // Going from the last line to the first makes push_front() leave them in their original order,
    // ahead of the lines still queued.
    for (std::size_t j = region_new_.size(); j > new_last + 1; --j) {
        queue_.push_front(std::move(region_new_[j - 1]));
    }
    clear_region();
}

void stream_diff::clear_region() {
    in_region_ = false;
    region_old_.clear();
    region_old_offsets_.clear();
    region_old_hashes_.clear();
    region_new_.clear();
    region_new_hashes_.clear();
    old_windows_.clear();
    new_windows_.clear();
}

// The region's first `old_count` and `new_count` lines: a shortest edit script
// within the work bounds while they fit region_budget, else deleted and
// inserted whole.
void stream_diff::emit_region(std::size_t old_count, std::size_t new_count) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < old_count; ++i) {
        bytes += region_old_[i].size();
    }
    for (std::size_t j = 0; j < new_count; ++j) {
        bytes += region_new_[j].size();
    }
    // Every line starts out marked as changed, which is the whole replacement used when the region
    // is over its budget; mark_changes() overwrites the marks otherwise.
    std::vector<char> old_changed(old_count, 1);
    std::vector<char> new_changed(new_count, 1);
    if (bytes <= options_.region_budget) {
        std::vector<std::string_view> old_lines(region_old_.begin(),
                                                region_old_.begin() + old_count);
        std::vector<std::string_view> new_lines(region_new_.begin(),
                                                region_new_.begin() + new_count);
        std::vector<std::size_t> old_ids;
        std::vector<std::size_t> new_ids;
        number_lines(old_lines, new_lines, old_ids, new_ids);
        edit_limits limits;
        limits.work_budget = default_work_budget(old_count, new_count);
        mark_changes(old_ids, new_ids, limits, old_changed, new_changed);
    }
    std::size_t i = 0;
    std::size_t j = 0;
    // Unmarked lines pair up in order, and deletions come before insertions at the same place. Old
    // marks 0,1,0 with new marks 0,0 give an equal line, a deletion and an equal line.
    while (i < old_count || j < new_count) {
        if (i < old_count && j < new_count && !old_changed[i] && !new_changed[j]) {
            equal_line(region_old_[i]);
            ++i;
            ++j;
            continue;
        }
        // A side that has run out cannot pair, so the other's rest belongs here too.
        while (i < old_count && (old_changed[i] || j == new_count)) {
            changed_line('-', region_old_[i++]);
        }
        while (j < new_count && (new_changed[j] || i == old_count)) {
            changed_line('+', region_new_[j++]);
        }
    }
}

// While a hunk is open, equal lines wait in gap_, since it is not yet known whether they will join
// two changes or end the hunk. With no hunk open, before_ keeps the last context_lines of them as
// leading context for the next one.
void stream_diff::equal_line(std::string_view line) {
    if (hunk_open_) {
        gap_.emplace_back(line);
        // Past twice the context the hunk ends; the next one starts afresh.
        if (gap_.size() > 2 * context_lines) {
            // This happens at the seventh equal line: the first three close the hunk, the last
            // three become leading context and the fourth is not written. Changes six equal lines
            // apart therefore still share a hunk.
            for (std::size_t k = 0; k < context_lines; ++k) {
                append_hunk_line(hunk_, ' ', gap_[k]);
            }
            hunk_old_count_ += context_lines;
            hunk_new_count_ += context_lines;
            close_hunk();
            before_.assign(gap_.end() - context_lines, gap_.end());
            gap_.clear();
        }
    } else {
        before_.emplace_back(line);
        if (before_.size() > context_lines) {
            before_.pop_front();
        }
    }
    ++old_line_;
    ++new_line_;
}

void stream_diff::changed_line(char mark, std::string_view line) {
    if (!hunk_open_) {
        hunk_open_ = true;
        // The counters already include the lines in before_, so the hunk starts that many lines
        // earlier: after 10 equal lines it begins at 7, counted from 0.
        hunk_old_begin_ = old_line_ - before_.size();
        hunk_new_begin_ = new_line_ - before_.size();
        hunk_old_count_ = before_.size();
        hunk_new_count_ = before_.size();
        for (const std::string& context : before_) {
            append_hunk_line(hunk_, ' ', context);
        }
        before_.clear();
    } else {
        // Another change came before the gap grew too long, so the waiting lines become context
        // inside the same hunk and count on both sides.
        for (const std::string& context : gap_) {
            append_hunk_line(hunk_, ' ', context);
        }
        hunk_old_count_ += gap_.size();
        hunk_new_count_ += gap_.size();
        gap_.clear();
    }
    append_hunk_line(hunk_, mark, line);
    if (mark == '-') {
        ++hunk_old_count_;
        ++old_line_;
    } else {
        ++hunk_new_count_;
        ++new_line_;
    }
}

// The hunk's text is held in hunk_ until here because its header comes first and needs the final
// counts. The file headers are written with the first hunk, so equal texts add nothing to the
// output.
void stream_diff::close_hunk() {
    if (!headers_written_) {
        diff_file names;
        names.old_name = old_name_;
        names.new_name = new_name_;
        names.old_missing = old_missing_;
        append_file_headers(names, out_);
        headers_written_ = true;
    }
    append_hunk_header(out_, hunk_old_begin_, hunk_old_count_, hunk_new_begin_, hunk_new_count_);
    out_ += hunk_;
    std::string().swap(hunk_);
    hunk_open_ = false;
}

void stream_diff::finish() {
    // A last line without an LF is still waiting here, and must be compared before the rest of the
    // old text is taken as unmatched.
    if (!partial_.empty()) {
        queue_.push_back(std::move(partial_));
        partial_.clear();
    }
    drain();
    // The rest of the old text belongs to the last region, or makes one.
    std::string line;
    std::uint64_t at = old_offset_;
    while (next_old(line)) {
        region_old_.push_back(std::move(line));
        region_old_offsets_.push_back(at);
        at = old_offset_;
    }
    // Without an open region or leftover old lines both counts are 0 and nothing is emitted.
    emit_region(region_old_.size(), region_new_.size());
    clear_region();
    if (hunk_open_) {
        // The gap can hold up to six lines here, but only the first three belong to the hunk as
        // trailing context.
        const std::size_t trail = gap_.size() < context_lines ? gap_.size() : context_lines;
        for (std::size_t k = 0; k < trail; ++k) {
            append_hunk_line(hunk_, ' ', gap_[k]);
        }
        hunk_old_count_ += trail;
        hunk_new_count_ += trail;
        gap_.clear();
        close_hunk();
    }
}

}  // namespace talvoren
