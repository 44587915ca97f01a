#include "diff/hunk_text.h"

#include <charconv>

namespace talvoren {

namespace {

void append_number(std::string& out, std::size_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// "start,count" of a hunk side; an empty side is named by the line before it, and
// a count of one is left out, as the tools write it.
void append_range(std::string& out, std::size_t begin, std::size_t count) {
    append_number(out, count == 0 ? begin : begin + 1);
    if (count != 1) {
        out += ',';
        append_number(out, count);
    }
}

}  // namespace

void append_hunk_header(std::string& out, std::size_t old_begin, std::size_t old_count,
                        std::size_t new_begin, std::size_t new_count) {
    out += "@@ -";
    append_range(out, old_begin, old_count);
    out += " +";
    append_range(out, new_begin, new_count);
    out += " @@\n";
}

void append_hunk_line(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

}  // namespace talvoren
