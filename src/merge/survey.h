// A first look at a source file before a section is added to it, for what the
// update alone cannot tell in time: which sections it already holds (a missing
// one is added at the top, before the scan could know) and which lines must stay
// first. Also the rules of stray tags: lines that hold the tag keyword in a form
// the scan does not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "merge/tags.h"
#include "textio/line_reader.h"

namespace talvoren {

// The keyword of every tag; a stray tag is a line that holds it outside a tag.
constexpr char tag_keyword[] = "TALV:";

// Stray tags whose lines are kept for the warnings; the rest are only counted.
constexpr std::size_t stray_lines_kept = 100;

struct stray_tag {
    std::int64_t line = 0;  // 1 for the first line
    bool end_form = false;  // the keyword stood behind a '/' ("/TALV:")
};

// The stray tags of one file, as the scan meets them.
struct stray_report {
    std::vector<stray_tag> kept;  // the first stray_lines_kept
    std::int64_t count = 0;
    void note(std::int64_t line, bool end_form) {
        if (kept.size() < stray_lines_kept) {
            kept.push_back(stray_tag{line, end_form});
        }
        ++count;
    }
};

struct file_survey {
    // For each id asked about: whether a start tag of the file names it (letter
    // case ignored, as the library lookup does).
    std::vector<bool> has_id;
    // Lines at the top that an added section must stay below.
    int kept_lines = 0;
    // A line holds the tag keyword outside a tag: perhaps the very section in
    // another style, so none is added to this file.
    bool has_stray = false;
    // False when a read failed or a line was too long: the scan meets the same
    // and ends the run, so nothing here is to be used.
    bool complete = true;
};

// Reads the whole file once through `reader` (its own; the file is read by offset,
// so the handle's position does not matter) with `line_buffer` (line_buffer_size
// bytes).
file_survey survey_file(int handle, line_reader& reader, char* line_buffer,
                        const section_tags& tags, const std::vector<std::string>& ids);

// How many of a file's first lines (the first without a byte order mark) must
// stay first: an interpreter line ("#!"), an XML or document type declaration, a
// PHP opening tag, a Python coding line (also second, behind "#!"), Dockerfile
// parser directives ("# syntax=", "# escape=", "# check=").
int lines_kept_first(std::string_view first, std::string_view second, bool has_second);

// Whether a line (up to its first NUL) holds the tag keyword anywhere but as the
// end of the start or end tag text; `end_form` tells how the first such one
// stood.
bool has_stray_tag(std::string_view line, const section_tags& tags, bool& end_form);

// The UTF-8 byte order mark, which stays in front of anything added.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace talvoren
