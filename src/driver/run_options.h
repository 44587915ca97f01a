// The settings of one run, filled once by parse_options and read-only afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvoren {

struct run_options {
    std::string spec;                          // word 1 of the command tail, as it stands
    std::optional<std::string> library_path;   // /L, quotes removed
    std::optional<std::string> version;        // /V, decoded
    char header_prefix = '[';                  // /S
    char header_suffix = ']';                  // /S; may be the character 0
    std::optional<std::string> begin_remark;   // /B, decoded
    std::optional<std::string> end_remark;     // /E, decoded
    bool has_destination = false;              // first /D
    std::string destination;                   // normalized: ends in a backslash or ':'
    bool no_lfn_matching = false;              // /X
    bool check = false;                        // /C: write nothing, show what would change
    bool write_changed_only = false;           // /U: leave files whose text is unchanged
    bool quiet = false;                        // /Q: no line for a file that needs nothing
    bool recurse = false;                      // /R: the directories below the pattern's too
    bool flush = false;                        // /F: every new file durable before it counts
    std::vector<std::string> ignore_patterns;  // /I, quotes removed, in the order given
    bool git_ignore = false;                   // /G: skip what git's ignore rules ignore
    bool by_language = false;                  // /T: remarks from the comment-style table
    std::vector<std::string> added_ids;        // /A: sections added where missing, in order
    int threads = 1;                           // /J: threads of the run; 1 reads and writes on one
};

}  // namespace talvoren
