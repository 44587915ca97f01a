// The output of each file and its commit: in place through "TALVOREN.$$$" beside
// the source, or into the destination directory under the file's own name.
#pragma once

#include <string>

#include "driver/run_options.h"
#include "fs/file_spec.h"

namespace talvoren {

struct file_pair {
    std::string source_path;  // source_dir + short_name
    std::string output_name;  // "TALVOREN.$$$", or the name in the destination
    std::string output_path;
    std::string message_name;  // the file's name for messages
    int source_handle = -1;
    int output_handle = -1;
    bool output_lfn = false;  // the output was created through the long-name services
};

// Whether the drive that receives the outputs offers long names: the
// destination's drive with /D, else the file pattern's.
bool set_output_drive(const run_options& options, const file_list& files);

// Opens the source (deny-write) and creates the output (deny-all, truncated).
// Ends the run with "could not open file" or "could not write file ... (source = dest?)".
file_pair open_file_pair(const file_entry& entry, const file_list& files,
                         const run_options& options, bool output_lfn);

// Closes both files and makes the output permanent for `substitutions`: in place
// the output replaces the source in one step (or is deleted when nothing changed)
// while it is still open, and is closed after; with /D an unchanged copy gets the
// source's last-write time. A failing close of the output ends the run with
// "error writing to \"output_name\"", any other failing step with "could not
// update file \"name\""; both code 2, the source old or new, never partial.
void commit_file(file_pair& pair, int substitutions, const file_list& files,
                 const run_options& options);

}  // namespace talvoren
