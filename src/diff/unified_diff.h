// Unified diffs of one file for the check mode: what `git apply` and `patch -p1`
// need to turn the file as it is into the new text, byte for byte.
//
// Lines are split after each LF and keep their own line ends (a CR before the LF
// stays in the line, a text with CR line ends only is one line); a last line
// without an LF is followed by "\ No newline at end of file". Hunks carry three
// lines of context and are merged when their contexts would touch or overlap.
// Bytes are passed through as they are, NUL and non-UTF-8 bytes included. The
// changed lines come from a shortest edit script while its search stays within
// the work bounds of diff/shortest_edit.h; past them a region is split at a
// guess or replaced whole, and the diff is longer but still exact.
//
// Header names: the check mode passes "a/" + P and "b/" + P (diff_names_for),
// P being the file's path relative to the directory the diff is to be applied
// from, '/' between components, no "." or ".." component. The headers are plain
// unified ones without a "diff --git" line, so both tools take P relative to their
// current directory, also in a subdirectory of a repository. A name holding a
// control character, '"' or '\', or ending in a blank, is written in C quotes; an
// unquoted name holding a blank is followed by a tab, which ends the name for both
// tools.
//
// A file that does not exist yet has the old header "--- /dev/null" and counts
// as different even when the new text is empty. A new empty file cannot be said
// in a plain unified diff, so it gets the extended header "diff --git a/P b/P" and
// "new file mode 100644", which both tools read (git apply then takes P from the
// top of the repository). patch reads such a block on up to the next "diff --git"
// line and would take the hunks of a plain diff behind it for the empty file, so
// these blocks go to diff_options::trailer, which the check mode prints after
// every other diff, at the very end of its output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvoren {

// One file's two versions.
struct diff_file {
    std::string_view old_name;  // header name of the file as it is, e.g. "a/src/x.c"
    std::string_view new_name;  // header name of the new text, e.g. "b/src/x.c"
    std::string_view old_text;  // the file's bytes (ignored when old_missing)
    std::string_view new_text;  // the bytes a run would write
    bool old_missing = false;   // the file does not exist yet
};

struct diff_names {
    std::string old_name;
    std::string new_name;
};

// "a/" + path and "b/" + path, with every '\' of `path` (a relative DOS or host
// path) turned into '/'.
diff_names diff_names_for(std::string_view path);

struct diff_options {
    std::size_t work_budget = 0;     // search steps allowed; 0: default_work_budget
    std::size_t search_cost = 0;     // edits from each end in one search; 0: the default
    std::string* trailer = nullptr;  // where a new empty file's block goes; nullptr: out
};

struct diff_outcome {
    bool differ = false;   // the texts differ (or the file is missing)
    bool shortest = true;  // the hunks come from a shortest edit script
};

// Appends the "---" and "+++" lines of `file` (the names; its texts are not read).
void append_file_headers(const diff_file& file, std::string& out);

// Appends the unified diff that turns file.old_text into file.new_text to `out`
// and tells whether they differ; appends nothing when they do not.
diff_outcome append_unified_diff(const diff_file& file, std::string& out,
                                 const diff_options& options = {});

}  // namespace talvoren
