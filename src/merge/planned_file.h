// One file of a run's plan: where its source is and where its new text goes,
// decided once before any file is opened. The job and the policies read the
// record; none of them chooses a name again.
#pragma once

#include <string>

namespace talvoren {

// Where a file's new text goes.
struct output_target {
    bool lfn = false;       // the output's drive has long names: made through those services
    std::string directory;  // where it lies: drive, colon, directory, final backslash
    std::string subdir;     // "" or "SUB\\": below the destination, in the form of the name
    std::string name;       // its name: the long one where both drives have long names
};

struct planned_file {
    std::string directory;     // the source's: drive, colon, directory, final backslash
    std::string path;          // directory + short_name
    std::string short_name;    // as the directory search gave it
    std::string long_name;     // where the pattern's drive has long names, else ""
    std::string message_name;  // in messages and progress lines, host separators
    output_target output;
};

// The source `short_name` (`long_name`: "" without long names) of the pattern
// directory `pattern_dir`, `subdir_short`/`subdir_long` below it, planned with
// its output: beside the source in its own naming when `destination` is empty,
// else in the same subdirectory below `destination`, in long names only where
// the pattern's drive (`spec_lfn`) and the destination's (`destination_lfn`)
// both have them. `message_name` is the file's name in messages.
planned_file plan_file(const std::string& pattern_dir, const std::string& short_name,
                       const std::string& long_name, const std::string& subdir_short,
                       const std::string& subdir_long, bool spec_lfn,
                       const std::string& destination, bool destination_lfn,
                       std::string message_name);

}  // namespace talvoren
