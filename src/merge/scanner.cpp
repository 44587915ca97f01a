#include "merge/scanner.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/fatal.h"
#include "base/run_error.h"
#include "base/text.h"
#include "textio/block_lines.h"

namespace talvoren {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Thrown by scan::stop only, caught in merge_file: the scan's own way out of its
// nested steps, never seen outside this file.
struct scan_stopped {};

// Everything the scan of one file works on. The current line lives in the run's
// line buffer; its text, for every search, ends at its first NUL byte.
struct scan {
    merge_source& source;
    buffered_writer& out;
    const section_tags& tags;
    library& lib;
    char* line;
    int length = 0;  // read_line's result for the current line; -1 at the end
    const char* eol = "\r\n";
    std::size_t eol_size = 2;
    std::string section_id;
    const lib_entry* found = nullptr;
    bool has_pending = false;
    std::string pending;
    std::int64_t substitutions = 0;
    stray_report* strays = nullptr;
    std::int64_t line_number = 0;  // of the current line, counted only for strays

    status error;  // what stopped the scan

    scan(merge_source& src, buffered_writer& output, const section_tags& file_tags,
         library& library_file, char* line_buffer)
        : source(src), out(output), tags(file_tags), lib(library_file), line(line_buffer) {}

    // Ends the scan with `e`: the scan unwinds to merge_file, which returns it.
    [[noreturn]] void stop(run_error e, file_end end) {
        error = at_file(std::move(e), end);
        throw scan_stopped{};
    }

    // A failed write ends the scan before anything after it: the output's error
    // comes first.
    void check_output() {
        if (out.error()) {
            stop(*out.error(), file_end::failed);
        }
    }

    std::string_view text() const { return std::string_view(line, std::strlen(line)); }

    void write(std::string_view piece) { out.write(piece.data(), piece.size()); }
    void write_eol() { out.write(eol, eol_size); }

    // Reads the next source line. What is written so far goes to the file before
    // a read error or an overlong line ends the run, so the partial output is kept.
    void read_next() {
        check_output();
        length = read_line(source.handle, *source.reader, line, line_buffer_size);
        if (length < read_end_of_file) {
            out.flush();
            check_output();
            stop(*read_error(length, source.name), file_end::failed);
        }
        if (strays != nullptr && length >= 0) {
            ++line_number;
            bool end_form = false;
            if (has_stray_tag(text(), tags, end_form)) {
                strays->note(line_number, end_form);
            }
        }
    }

    // The rest behind a closing end remark: pending text when more than blanks
    // follow, else the line end is written.
    void take_rest(std::string_view view, std::size_t after_remark) {
        // The view is the current line, which ends with its NUL.
        after_remark =
            static_cast<std::size_t>(skip_blanks(view.data() + after_remark) - view.data());
        if (after_remark == view.size()) {
            write_eol();
            has_pending = false;
        } else {
            pending.assign(view.substr(after_remark));
            has_pending = true;
        }
    }

    // Makes the pending text the current line.
    void use_pending() {
        std::memcpy(line, pending.data(), pending.size());
        line[pending.size()] = '\0';
        length = static_cast<int>(pending.size());
        has_pending = false;
        pending.clear();
    }

    // The lines outside sections that hold no start tag text are written as they
    // stand in the reader's block (text and line end), instead of one by one
    // through the line buffer; the rest is left for read_next.
    void copy_plain_lines() {
        line_reader& reader = *source.reader;
        const std::string_view held = held_bytes(reader);
        // Looking for strays, every line with the keyword is read one by one; the
        // start tag text holds it, so no tag is passed over either way.
        const std::string_view needle =
            strays != nullptr ? std::string_view(tag_keyword) : std::string_view(tags.start_tag);
        const std::size_t run =
            plain_line_run(reader, held, needle, static_cast<std::size_t>(line_buffer_size - 2));
        if (run > 0) {
            out.write(held.data(), run);
            if (strays != nullptr) {
                line_number += count_line_ends(reader, held.substr(0, run));
            }
            skip_held(reader, run);
        }
    }

    // Inside a section the source may not end: the next line, or error E3.
    void read_in_section() {
        read_next();
        if (length == read_end_of_file) {
            syntax_error("unexpected end of file processing section for id \"%s\"");
        }
    }

    // Keeps what was written and ends the scan with a section error.
    [[noreturn]] void syntax_error(run_error e) {
        out.flush();
        check_output();
        stop(std::move(e), file_end::aborted);
    }

    [[noreturn]] void syntax_error(const char* format) {
        syntax_error(make_error(exit_syntax_error, format, section_id.c_str()));
    }
};

// The id behind a tag: up to the first '.' at or behind `rest`, or to the end of
// the line. Returns where the end remark search begins (the '.' or `rest`).
std::size_t take_id(std::string_view view, std::size_t rest, std::string& id) {
    std::size_t dot = view.find('.', rest);
    if (dot == npos) {
        id.assign(view.substr(rest));
        return rest;
    }
    id.assign(view.substr(rest, dot - rest));
    return dot;
}

void copy_body(scan& s, const lib_entry& entry) {
    const int failure = copy_section_body(s.lib, entry, s.out, s.eol, s.line);
    s.check_output();
    if (failure != 0) {
        s.stop(copy_error(s.lib, failure), file_end::failed);
    }
}

void body_copy(scan& s) {
    if (s.found == nullptr) {
        s.syntax_error("id \"%s\" not found in library w/specified version");
    }
    copy_body(s, *s.found);
    ++s.substitutions;
    if (s.has_pending) {
        s.use_pending();
    } else {
        s.read_in_section();
    }
}

// The check stretch of a tag whose end remark has not come yet may hold neither
// tag text: `end_tag_error` is tested before `start_tag_error`.
void check_stretch(scan& s, std::string_view stretch, const char* end_tag_error,
                   const char* start_tag_error) {
    if (stretch.find(s.tags.end_tag) != npos) {
        s.syntax_error(end_tag_error);
    }
    if (stretch.find(s.tags.start_tag) != npos) {
        s.syntax_error(start_tag_error);
    }
}

// Reads the next line of an unclosed tag. When it holds the end remark, the tag
// is closed there: the line is written up to and with the remark, and true is
// returned.
bool next_line_closes_tag(scan& s) {
    s.read_in_section();
    std::string_view view = s.text();
    const std::string& remark = s.tags.end_remark;
    std::size_t at = view.find(remark);
    if (at == npos) {
        return false;
    }
    s.write(view.substr(0, at + remark.size()));
    s.take_rest(view, at + remark.size());
    return true;
}

// A start tag whose end remark is not on its own line: lines are copied until
// the one that holds the end remark, which closes the tag.
void in_start_tag(scan& s, std::size_t check_from) {
    do {
        std::string_view view = s.text();
        check_stretch(s, view.substr(check_from),
                      "end of section before closure of start tag for id \"%s\"",
                      "begin of next section before closure of start tag for id \"%s\"");
        s.write(view);
        s.write_eol();
        check_from = 0;
    } while (!next_line_closes_tag(s));
}

// Outside any section. Returns false at the end of the source; true when a start
// tag was met and closed, with the section id and its lookup result set.
bool outside(scan& s) {
    for (;;) {
        if (s.length == read_end_of_file) {
            return false;
        }
        std::string_view view = s.text();
        std::size_t at = view.find(s.tags.start_tag);
        if (at == npos) {
            // Written with its full length: bytes behind a NUL are kept.
            s.out.write(s.line, static_cast<std::size_t>(s.length));
            s.write_eol();
            s.copy_plain_lines();
            s.read_next();
            continue;
        }
        std::size_t rest = at + s.tags.start_tag.size();
        std::size_t search_from = take_id(view, rest, s.section_id);
        s.found = find_section(s.lib, s.section_id);
        const std::string& remark = s.tags.end_remark;
        if (remark.empty()) {
            s.write(view);
            s.write_eol();
            s.has_pending = false;
            return true;
        }
        std::size_t close = view.find(remark, search_from);
        if (close != npos) {
            s.write(view.substr(0, close + remark.size()));
            s.take_rest(view, close + remark.size());
            return true;
        }
        in_start_tag(s, rest);
        return true;
    }
}

// The end tag's end remark is on a later line than its "/TALV:" text.
void in_end_tag(scan& s, std::size_t tag_at, std::size_t check_from, bool end_tag_first) {
    bool own_line = true;
    do {
        std::string_view view = s.text();
        check_stretch(s, view.substr(check_from),
                      "end of section before closure of end tag for id \"%s\"",
                      "begin of next section before closure of end tag for id \"%s\"");
        if (own_line) {
            if (end_tag_first) {
                s.write_eol();
            }
            s.write(view.substr(tag_at));
        } else {
            s.write(view);
        }
        s.write_eol();
        own_line = false;
        check_from = 0;
    } while (!next_line_closes_tag(s));
}

// The old body up to and with the end tag; nothing of the old body is written.
void in_body(scan& s) {
    for (;;) {
        std::string_view view = s.text();
        std::size_t end_at = view.find(s.tags.end_tag);
        std::size_t start_at = view.find(s.tags.start_tag);
        if (start_at != npos && (end_at == npos || start_at < end_at)) {
            s.syntax_error("begin of next section before end of current section, id \"%s\"");
        }
        if (end_at == npos) {
            s.read_in_section();
            continue;
        }
        const bool end_tag_first = view.find_first_not_of(' ') >= end_at;
        std::size_t rest = end_at + s.tags.end_tag.size();
        std::string end_id;
        std::size_t search_from = take_id(view, rest, end_id);
        if (end_id != s.section_id) {
            s.syntax_error(make_error(exit_syntax_error,
                                      "mismatched section tags - start: \"%s\", end: \"%s\"",
                                      s.section_id.c_str(), end_id.c_str()));
        }
        const std::string& remark = s.tags.end_remark;
        if (remark.empty()) {
            if (end_tag_first) {
                s.write_eol();
            }
            s.write(view.substr(end_at));
            s.write_eol();
            s.has_pending = false;
            return;
        }
        std::size_t close = view.find(remark, search_from);
        if (close != npos) {
            if (end_tag_first) {
                s.write_eol();
            }
            s.write(view.substr(end_at, close + remark.size() - end_at));
            s.take_rest(view, close + remark.size());
            return;
        }
        in_end_tag(s, end_at, rest, end_tag_first);
        return;
    }
}

// One tag line of an added section: the tag text, the id and its full stop, the
// end remark behind a blank when there is one.
void write_added_tag(scan& s, const std::string& tag, const std::string& id) {
    s.write(tag);
    s.write(id);
    s.write(".");
    if (!s.tags.end_remark.empty()) {
        s.write(" ");
        s.write(s.tags.end_remark);
    }
    s.write_eol();
}

// Writes the first lines that stay first, then the added sections; leaves the
// first line behind them as the current line.
void insert_sections(scan& s, const insertion& insert) {
    s.read_next();
    if (s.length >= static_cast<int>(byte_order_mark.size()) &&
        std::string_view(s.line, byte_order_mark.size()) == byte_order_mark) {
        s.write(byte_order_mark);
        s.length -= static_cast<int>(byte_order_mark.size());
        std::memmove(s.line, s.line + byte_order_mark.size(),
                     static_cast<std::size_t>(s.length) + 1);
    }
    for (int kept = 0; kept < insert.kept_lines && s.length != read_end_of_file; ++kept) {
        s.out.write(s.line, static_cast<std::size_t>(s.length));
        s.write_eol();
        s.read_next();
    }
    // A body copy goes through the line buffer: the current line is kept aside,
    // bytes behind a NUL included.
    const int length = s.length;
    const std::string held(s.line, length > 0 ? static_cast<std::size_t>(length) : 0);
    for (const added_section& section : insert.sections) {
        write_added_tag(s, s.tags.start_tag, section.id);
        copy_body(s, *section.entry);
        s.write_eol();
        write_added_tag(s, s.tags.end_tag, section.id);
        ++s.substitutions;
    }
    if (length != read_end_of_file) {
        s.write_eol();
    }
    std::memcpy(s.line, held.data(), held.size());
    s.line[held.size()] = '\0';
    s.length = length;
}

}  // namespace

namespace {

void scan_file(scan& s, const insertion* insert) {
    s.eol = line_end_bytes(detect_line_end(s.source.handle, *s.source.reader));
    s.eol_size = std::strlen(s.eol);
    if (insert != nullptr && !insert->sections.empty()) {
        insert_sections(s, *insert);
    } else {
        s.copy_plain_lines();
        s.read_next();
    }
    while (outside(s)) {
        body_copy(s);
        in_body(s);
        s.section_id.clear();
        s.found = nullptr;
        if (s.has_pending) {
            s.use_pending();
        } else {
            s.read_next();
        }
    }
    // A failed write must be reported before the file is called completed.
    s.out.flush();
    s.check_output();
}

}  // namespace

status merge_file(merge_source& source, buffered_writer& out, const section_tags& tags,
                  library& lib, char* line_buffer, std::int64_t& substitutions,
                  const insertion* insert, stray_report* strays) {
    scan s(source, out, tags, lib, line_buffer);
    s.strays = strays;
    try {
        scan_file(s, insert);
    } catch (const scan_stopped&) {
        return s.error;
    }
    substitutions = s.substitutions;
    return std::nullopt;
}

}  // namespace talvoren
