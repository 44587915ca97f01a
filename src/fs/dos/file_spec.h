// The expansion of a file pattern into the list of files a run processes: the
// pattern's own directory, or with recursion that directory and every directory
// below it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

struct file_entry {
    std::string short_name;    // 8.3 name as the directory search returned it
    std::string long_name;     // long name; only meaningful when spec_lfn is set
    std::string subdir_short;  // "" or "SUB\DEEP\": below the pattern's directory
    std::string subdir_long;   // the same in long names where spec_lfn is set
    std::string identity;      // full path, long form where it can be had; empty
                               // when the walk was not asked for it
};

// Why an expansion gave no list, where that was not an empty selection.
enum class expand_failure {
    none,
    current_directory,  // the current drive's current directory could not be named
    directory,          // a directory of the walk could not be entered or named
    rules,              // a rule file of git's could not be read (file_list::error)
};

struct file_list {
    bool spec_lfn = false;            // the file pattern's drive offers long names
    std::string source_dir;           // "C:\WORK\": drive, colon, directory, backslash
    std::string name_pattern;         // final component of the file pattern
    std::vector<file_entry> entries;  // in the order the search returned them
    expand_failure failure = expand_failure::none;
    // With failure `directory`: the directory below source_dir, named as
    // message_name names the files there, without the final backslash.
    std::string failed_directory;
    status error;  // with failure `rules`: the rule file that could not be read
};

// The files one directory search found, with their long names.
struct listed_file {
    std::string short_name;
    std::string long_name;  // the short name where no long one could be had
    std::string long_path;  // full long path, or empty
};

struct directory_listing {
    std::vector<listed_file> files;  // in search order
    // With recursion, where one search serves both: the short names of the
    // subdirectories a walk may enter (not hidden, system or links).
    bool has_subdirs = false;
    std::vector<std::string> subdirs;
    // Positions in `files` by long and by short name in upper case, made when a
    // second pattern without wildcards asks: the first is answered by one pass
    // over the names, cheaper than making the index for a single lookup.
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    bool named_once = false;
    // In a cache: the directory was asked for one name only (lfn_find_named) and
    // `files` is empty; the next pattern there lists it whole.
    bool named_only = false;
};

// Listings of directories searched with "*.*", by search path, so that the
// patterns of one run list each directory once: a shell's expansion of "db/*.h"
// gives one pattern per file.
using listing_cache = std::unordered_map<std::string, directory_listing>;

struct walk_options {
    bool no_lfn_matching = false;     // match short names only
    bool recurse = false;             // the directories below the pattern's too
    std::vector<std::string> ignore;  // wildcards: files and directories to skip
    // A directory that is not entered (the destination), or empty; a path to it
    // through a link counts, where the host tells identities.
    std::string skip_directory;
    // Its identity when the caller holds it already (else asked by its path).
    bool skip_id_known = false;
    entry_identity skip_id;
    listing_cache* listings = nullptr;  // shared by the patterns of a run, or none
    // Whether entries get their identity (to tell a file selected twice).
    bool identify = false;
    // Skip what git's ignore rules ignore, and ".git" (`git_fold`: with ASCII
    // letter case ignored, as git matches on hosts whose names ignore case).
    bool git_ignore = false;
    bool git_fold = false;
};

// Expands `spec` into `list`, the files to process. False when it selects nothing
// (also for a drive that is no letter or whose current directory cannot be had);
// `list.name_pattern` is then the pattern to name in the message. With recursion,
// each directory's files come first, then its subdirectories, in search order;
// hidden and system directories and links are not entered. A file or directory
// whose long name matches an ignore pattern (case ignored) is skipped; with
// `git_ignore`, so is one that git's ignore rules ignore (ignore_rules.h). A
// subdirectory that the walk would enter but that cannot be listed (unreadable,
// or its path longer than the host allows) ends the walk with failure
// `directory`, so that no file below it is left out unseen; a current directory
// of the current drive that cannot be named ends it with `current_directory`; a
// rule file that cannot be read ends it with `rules` and `list.error`.
// Everything is asked of `services`.
bool expand_file_spec(file_services& services, const std::string& spec, const walk_options& options,
                      file_list& list);

inline bool expand_file_spec(file_services& services, const std::string& spec, bool no_lfn_matching,
                             file_list& list) {
    walk_options options;
    options.no_lfn_matching = no_lfn_matching;
    return expand_file_spec(services, spec, options, list);
}

// The directory of an entry's source: source_dir followed by subdir_short.
inline std::string entry_directory(const file_list& list, const file_entry& entry) {
    return list.source_dir + entry.subdir_short;
}

// The name of a file in messages, relative to the pattern's directory (DOS
// separators): long names when spec_lfn is set, else short names.
inline std::string message_name(const file_list& list, const file_entry& entry) {
    return list.spec_lfn ? entry.subdir_long + entry.long_name
                         : entry.subdir_short + entry.short_name;
}

// A full form of `path` that is equal for two paths exactly when they name the
// same entry as the file services resolve it: the long path where the drive
// offers long names, else the path made absolute with "." and ".." taken out, in
// upper case. Empty when the drive or its current directory cannot be had.
std::string path_identity(file_services& services, const std::string& path);

}  // namespace talvoren
