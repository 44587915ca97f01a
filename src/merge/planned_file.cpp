/*
 * Works out one file's source and output paths purely by joining strings, with the caller's two
 * flags choosing between short and long names.
 */
#include "merge/planned_file.h"

#include <utility>

namespace talvoren {

planned_file plan_file(const std::string& pattern_dir, const std::string& short_name,
                       const std::string& long_name, const std::string& subdir_short,
                       const std::string& subdir_long, bool spec_lfn,
                       const std::string& destination, bool destination_lfn,
                       std::string message_name) {
    planned_file file;
    // No separator is added here, so each non-empty part must bring its own.
    file.directory = pattern_dir + subdir_short;
    file.path = file.directory + short_name;
    file.short_name = short_name;
    file.long_name = long_name;
    file.message_name = std::move(message_name);
    output_target& output = file.output;
    if (destination.empty()) {
        // Beside the source, named as the pattern's drive names it.
        output.lfn = spec_lfn;
        // Already contains subdir_short, so output.subdir stays empty.
        output.directory = file.directory;
    } else {
        output.lfn = destination_lfn;
        const bool long_form = spec_lfn && destination_lfn;
        output.subdir = long_form ? subdir_long : subdir_short;
        output.directory = destination + output.subdir;
    }
    // Agrees with the subdirectory's form: spec_lfn true and destination_lfn false give
    // subdir_short and short_name.
    output.name = spec_lfn && output.lfn ? long_name : short_name;
    return file;
}

}  // namespace talvoren
