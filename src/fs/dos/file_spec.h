// The expansion of the file pattern into the list of files a run processes.
#pragma once

#include <string>
#include <vector>

namespace talvoren {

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

// Expands `spec` into `list`, the files to process. False when it selects nothing
// (also for a drive that is no letter or whose current directory cannot be had);
// `list.name_pattern` is then the pattern to name in the message.
bool expand_file_spec(const std::string& spec, bool no_lfn_matching, file_list& list);

// The name of a file in messages: long_name when spec_lfn is set, else short_name.
inline const std::string& message_name(const file_list& list, const file_entry& entry) {
    return list.spec_lfn ? entry.long_name : entry.short_name;
}

}  // namespace talvoren
