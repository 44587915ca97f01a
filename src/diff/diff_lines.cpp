#include "diff/diff_lines.h"

#include <cstdint>
#include <cstring>

namespace talvoren {

namespace {

// FNV-1a over the line's bytes, 64 bits.
std::uint64_t hash_line(std::string_view line) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : line) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Open-addressed table of the distinct lines seen so far. Its size is a power of
// two at least twice the number of lines it can ever hold, so a probe always ends.
struct line_table {
    struct slot {
        std::uint64_t hash = 0;
        std::size_t id = 0;  // 0: empty; otherwise the line's number + 1
    };
    std::vector<slot> slots;
    std::vector<std::string_view> lines;  // by number
    std::size_t mask = 0;

    explicit line_table(std::size_t capacity) {
        std::size_t size = 16;
        while (size / 2 < capacity)
            size *= 2;
        slots.resize(size);
        mask = size - 1;
    }

    std::size_t number(std::string_view line) {
        const std::uint64_t hash = hash_line(line);
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            slot& s = slots[at];
            if (s.id == 0) {
                lines.push_back(line);
                s.hash = hash;
                s.id = lines.size();
                return s.id - 1;
            }
            if (s.hash == hash && lines[s.id - 1] == line)
                return s.id - 1;
        }
    }
};

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1
               : text.size();
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void number_lines(const std::vector<std::string_view>& old_lines,
                  const std::vector<std::string_view>& new_lines, std::vector<std::size_t>& old_ids,
                  std::vector<std::size_t>& new_ids) {
    line_table table(old_lines.size() + new_lines.size());
    old_ids.clear();
    new_ids.clear();
    old_ids.reserve(old_lines.size());
    new_ids.reserve(new_lines.size());
    for (std::string_view line : old_lines)
        old_ids.push_back(table.number(line));
    for (std::string_view line : new_lines)
        new_ids.push_back(table.number(line));
}

}  // namespace talvoren
