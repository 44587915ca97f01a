/*
 * Decides, before a section is added to a file, where it may go and whether it is already there.
 * survey_file reads the file once: the first two lines go through lines_kept_first to learn how
 * many must stay on top, and every line that holds the tag keyword is checked for start tags of
 * the wanted ids and for stray tags. Lines behind the second that lack the keyword are skipped in
 * bulk inside the reader's block. The reader's line end is detected before the loop because that
 * skipping splits lines by it.
 */
#include "merge/survey.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_case.h"
#include "textio/block_lines.h"

namespace talvoren {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Returns text.size() when nothing else is left, so callers test the result before indexing with
// it.
std::size_t skip_chars(std::string_view text, std::size_t at, std::string_view chars) {
    while (at < text.size() && chars.find(text[at]) != npos) {
        ++at;
    }
    return at;
}

bool is_coding_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// A comment that names the source's encoding: blanks, '#', then "coding" with ':'
// or '=' and a name behind it, as Python reads it.
bool is_coding_line(std::string_view line) {
    std::size_t at = skip_chars(line, 0, " \t\f");
    if (at >= line.size() || line[at] != '#') {
        return false;
    }
    // A hit without ':' or '=' right behind it does not end the search. The word may be the tail
    // of a longer one: in "# encoding=utf-8" the hit is inside "encoding", '=' follows, and 'u'
    // starts the name.
    for (std::size_t hit = line.find("coding", at); hit != npos;
         hit = line.find("coding", hit + 1)) {
        std::size_t next = hit + 6;
        if (next < line.size() && (line[next] == ':' || line[next] == '=')) {
            next = skip_chars(line, next + 1, " \t");
            if (next < line.size() && is_coding_name_char(line[next])) {
                return true;
            }
        }
    }
    return false;
}

// "# key=value" at the top of a Dockerfile, for a key the builder reads there.
bool is_parser_directive(std::string_view line) {
    if (line.empty() || line[0] != '#') {
        return false;
    }
    std::size_t at = skip_chars(line, 1, " \t");
    // No key is the start of another, so the first match can decide. "# Escape = x" passes, as
    // blanks may stand around the key; "# syntaxes=1" fails because 'e' stands where '=' is
    // needed.
    for (const std::string_view key : {"syntax", "escape", "check"}) {
        if (starts_with_ignoring_case(line.substr(at), key)) {
            const std::size_t next = skip_chars(line, at + key.size(), " \t");
            return next < line.size() && line[next] == '=';
        }
    }
    return false;
}

bool must_stay_first(std::string_view line) {
    return line.substr(0, 2) == "#!" || starts_with_ignoring_case(line, "<?xml") ||
           starts_with_ignoring_case(line, "<!DOCTYPE") ||
           starts_with_ignoring_case(line, "<?php") || is_coding_line(line) ||
           is_parser_directive(line);
}

// Whether the text that ends at `end` (exclusive) is `tag`.
bool tag_ends_at(std::string_view line, std::size_t end, const std::string& tag) {
    // The size test comes first because end - tag.size() is unsigned and would wrap near the start
    // of a line.
    return end >= tag.size() && line.compare(end - tag.size(), tag.size(), tag) == 0;
}

// The ids of the start tags in a line, matched against those asked about.
void note_ids(std::string_view line, const section_tags& tags, const std::vector<std::string>& ids,
              std::vector<bool>& has_id) {
    for (std::size_t at = line.find(tags.start_tag); at != npos;
         at = line.find(tags.start_tag, at + 1)) {
        const std::size_t rest = at + tags.start_tag.size();
        const std::size_t dot = line.find('.', rest);
        // The id runs to the first dot, or to the end of the line when there is none.
        const std::string_view id = line.substr(rest, dot == npos ? npos : dot - rest);
        // No break after a match: an id listed twice gets both its flags set.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (equal_ignoring_ascii_case(id, ids[i])) {
                has_id[i] = true;
            }
        }
    }
}

}  // namespace

int lines_kept_first(std::string_view first, std::string_view second, bool has_second) {
    if (!must_stay_first(first)) {
        return 0;
    }
    const bool interpreter_line = first.substr(0, 2) == "#!";
    if (has_second && ((interpreter_line && is_coding_line(second)) ||
                       (is_parser_directive(first) && is_parser_directive(second)))) {
        return 2;
    }
    return 1;
}

bool has_stray_tag(std::string_view line, const section_tags& tags, bool& end_form) {
    const std::string_view keyword = tag_keyword;
    // With the start tag "# TALV:", the line "# TALV:x" is no stray, since the text up to the
    // keyword's end is the tag. "#TALV:x" lacks the blank and is one. A proper tag does not end
    // the search, as a stray may follow it.
    for (std::size_t at = line.find(keyword); at != npos; at = line.find(keyword, at + 1)) {
        const std::size_t end = at + keyword.size();
        if (!tag_ends_at(line, end, tags.start_tag) && !tag_ends_at(line, end, tags.end_tag)) {
            end_form = at > 0 && line[at - 1] == '/';
            return true;
        }
    }
    return false;
}

file_survey survey_file(int handle, line_reader& reader, char* line_buffer,
                        const section_tags& tags, const std::vector<std::string>& ids) {
    file_survey survey;
    survey.has_id.assign(ids.size(), false);
    detect_line_end(handle, reader);
    std::string first;  // the first line, without a byte order mark
    int seen = 0;       // lines read, counted up to 3
    for (;;) {
        // Beyond the first two lines only tags matter: the lines without the
        // keyword are passed over.
        if (seen >= 2) {
            // Both tag texts end in the keyword, so a skipped line can hold neither a tag nor a
            // stray. Overlong lines are not skipped either, which leaves them for read_line to
            // report.
            const std::string_view held = held_bytes(reader);
            skip_held(reader, plain_line_run(reader, held, tag_keyword,
                                             static_cast<std::size_t>(line_buffer_size - 2)));
        }
        const int length = read_line(handle, reader, line_buffer, line_buffer_size);
        if (length == read_end_of_file) {
            break;
        }
        if (length < 0) {
            survey.complete = false;
            break;
        }
        // The cap is enough because kept_lines never exceeds 2, so the min with seen - 1 below
        // changes nothing from the third line on.
        seen = std::min(seen + 1, 3);
        // The text ends at the first NUL; a keyword behind it counts neither as a tag nor as a
        // stray.
        std::string_view line(line_buffer, std::strlen(line_buffer));
        if (seen == 1) {
            if (line.substr(0, byte_order_mark.size()) == byte_order_mark) {
                line.remove_prefix(byte_order_mark.size());
            }
            // Copied, because the next read_line overwrites line_buffer and the second line is
            // judged together with this one.
            first.assign(line);
            survey.kept_lines = lines_kept_first(first, std::string_view(), false);
        } else if (seen == 2 && survey.kept_lines == 1) {
            // A 0 from the first line stays 0, also when that line was lowered for opening a
            // section.
            survey.kept_lines = lines_kept_first(first, line, true);
        }
        bool end_form = false;
        survey.has_stray = survey.has_stray || has_stray_tag(line, tags, end_form);
        if (line.find(tags.start_tag) != npos) {
            note_ids(line, tags, ids, survey.has_id);
            // A line that opens a section is never passed over as a first line.
            survey.kept_lines = std::min(survey.kept_lines, seen - 1);
        }
    }
    return survey;
}

}  // namespace talvoren
