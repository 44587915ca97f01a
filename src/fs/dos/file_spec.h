// Wildcard matching and the expansion of the file pattern into the list of
// files a run processes.
#pragma once

#include <string>
#include <vector>

namespace talvoren {

// 1 when `name` matches `pattern` (any number of * and ?, ASCII letter case
// ignored, every other byte exact), else 0.
int match_wildcards(const char* pattern, const char* name);

struct file_entry {
    std::string short_name;  // 8.3 name as the directory search returned it
    std::string long_name;   // long name; only meaningful when spec_lfn is set
};

struct file_list {
    bool spec_lfn = false;            // the file pattern's drive offers long names
    std::string source_dir;           // "C:\WORK\": drive, colon, directory, backslash
    std::string name_pattern;         // final component of the file pattern
    std::vector<file_entry> entries;  // in the order the search returned them
};

// Expands `spec` into the files to process. Ends the run with code 2 and
// "no files found matching \"pattern\"" when nothing is selected.
file_list expand_file_spec(const std::string& spec, bool no_lfn_matching);

// The name of a file in messages: long_name when spec_lfn is set, else short_name.
inline const std::string& message_name(const file_list& list, const file_entry& entry) {
    return list.spec_lfn ? entry.long_name : entry.short_name;
}

}  // namespace talvoren
