#include "diff/unified_diff.h"

#include <algorithm>
#include <vector>

#include "diff/diff_lines.h"
#include "diff/hunk_text.h"
#include "diff/shortest_edit.h"

namespace talvoren {

namespace {

bool needs_quotes(std::string_view name) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return true;
    }
    return false;
}

// C quotes as both tools read them: \t \n \" \\ and three octal digits for the
// other control characters; bytes from 0x80 on stay as they are.
void append_quoted(std::string& out, std::string_view name) {
    out += '"';
    for (unsigned char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// A name on a "---" or "+++" line, with its line end. A blank at the end would
// be taken for space before the tab, so such a name is quoted.
void append_header_name(std::string& out, std::string_view name) {
    if (needs_quotes(name) || (!name.empty() && name.back() == ' ')) {
        append_quoted(out, name);
    } else {
        out += name;
        if (name.find(' ') != std::string_view::npos)
            out += '\t';
    }
    out += '\n';
}

// A name on a "diff --git" line, where a blank would make it ambiguous.
void append_git_name(std::string& out, std::string_view name) {
    if (needs_quotes(name) || name.find(' ') != std::string_view::npos) {
        append_quoted(out, name);
    } else {
        out += name;
    }
}

// The header of a new empty file, which has no hunk to carry it.
void append_empty_creation(std::string& out, std::string_view old_name, std::string_view new_name) {
    out += "diff --git ";
    append_git_name(out, old_name);
    out += ' ';
    append_git_name(out, new_name);
    out += "\nnew file mode 100644\n";
}

// A run of deleted old lines [old_begin, old_end) and inserted new lines
// [new_begin, new_end) at the same place; either run may be empty.
struct change_block {
    std::size_t old_begin, old_end, new_begin, new_end;
};

std::vector<change_block> collect_blocks(const std::vector<char>& old_changed,
                                         const std::vector<char>& new_changed) {
    std::vector<change_block> blocks;
    const std::size_t n = old_changed.size();
    const std::size_t m = new_changed.size();
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && !old_changed[i] && !new_changed[j]) {
            ++i;
            ++j;
            continue;
        }
        change_block block{i, i, j, j};
        // A side that has run out cannot pair, so the other's rest belongs here too.
        while (i < n && (old_changed[i] || j == m))
            ++i;
        while (j < m && (new_changed[j] || i == n))
            ++j;
        block.old_end = i;
        block.new_end = j;
        blocks.push_back(block);
    }
    return blocks;
}

// One hunk over blocks[first, last]: context, then per block its deleted and
// its inserted lines, then context.
void append_hunk(std::string& out, const std::vector<std::string_view>& old_lines,
                 const std::vector<std::string_view>& new_lines,
                 const std::vector<change_block>& blocks, std::size_t first, std::size_t last) {
    const std::size_t lead = std::min(context_lines, blocks[first].old_begin);
    const std::size_t trail = std::min(context_lines, old_lines.size() - blocks[last].old_end);
    const std::size_t old_from = blocks[first].old_begin - lead;
    const std::size_t new_from = blocks[first].new_begin - lead;
    const std::size_t old_to = blocks[last].old_end + trail;
    const std::size_t new_to = blocks[last].new_end + trail;
    append_hunk_header(out, old_from, old_to - old_from, new_from, new_to - new_from);
    std::size_t at = old_from;
    for (std::size_t k = first; k <= last; ++k) {
        const change_block& block = blocks[k];
        for (; at < block.old_begin; ++at)
            append_hunk_line(out, ' ', old_lines[at]);
        for (std::size_t i = block.old_begin; i < block.old_end; ++i) {
            append_hunk_line(out, '-', old_lines[i]);
        }
        for (std::size_t j = block.new_begin; j < block.new_end; ++j) {
            append_hunk_line(out, '+', new_lines[j]);
        }
        at = block.old_end;
    }
    for (; at < old_to; ++at)
        append_hunk_line(out, ' ', old_lines[at]);
}

}  // namespace

diff_names diff_names_for(std::string_view path) {
    std::string relative(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return {"a/" + relative, "b/" + relative};
}

void append_file_headers(const diff_file& file, std::string& out) {
    out += "--- ";
    append_header_name(out, file.old_missing ? std::string_view("/dev/null") : file.old_name);
    out += "+++ ";
    append_header_name(out, file.new_name);
}

diff_outcome append_unified_diff(const diff_file& file, std::string& out,
                                 const diff_options& options) {
    const std::string_view old_text = file.old_missing ? std::string_view() : file.old_text;
    diff_outcome outcome;
    if (!file.old_missing && old_text == file.new_text)
        return outcome;
    outcome.differ = true;
    if (file.old_missing && file.new_text.empty()) {
        append_empty_creation(options.trailer ? *options.trailer : out, file.old_name,
                              file.new_name);
        return outcome;
    }

    const std::vector<std::string_view> old_lines = split_lines(old_text);
    const std::vector<std::string_view> new_lines = split_lines(file.new_text);
    std::vector<std::size_t> old_ids, new_ids;
    number_lines(old_lines, new_lines, old_ids, new_ids);
    edit_limits limits;
    limits.work_budget = options.work_budget != 0
                             ? options.work_budget
                             : default_work_budget(old_lines.size(), new_lines.size());
    if (options.search_cost != 0)
        limits.search_cost = options.search_cost;
    std::vector<char> old_changed, new_changed;
    outcome.shortest = mark_changes(old_ids, new_ids, limits, old_changed, new_changed);
    const std::vector<change_block> blocks = collect_blocks(old_changed, new_changed);

    append_file_headers(file, out);
    std::size_t first = 0;
    while (first < blocks.size()) {
        // Blocks whose unchanged gap is at most twice the context share a hunk.
        std::size_t last = first;
        while (last + 1 < blocks.size() &&
               blocks[last + 1].old_begin - blocks[last].old_end <= 2 * context_lines) {
            ++last;
        }
        append_hunk(out, old_lines, new_lines, blocks, first, last);
        first = last + 1;
    }
    return outcome;
}

}  // namespace talvoren
