// The name of a file in the headers of a check mode's diff: its path from the
// directory the run was started in, so that the diff applies from there.
#pragma once

#include <string>

#include "fs/file_services.h"

namespace talvoren {

// The path of the entry a run writes at `directory` (drive, colon, directory,
// final backslash) + `name`, relative to the current directory of that drive,
// in long form where the drive has long names: an existing entry is named as the
// host holds it, also when `name` reaches it by its short name or in another
// letter case; a part of the path that does not exist yet is taken as written.
// With `through_link`, a link there is named by the file it leads to, which a
// replace through the link writes. A file that is not below the current
// directory is named by its path from the drive's root. Components are
// separated by '\'. Asks `files`.
std::string path_from_current_directory(file_services& files, const std::string& directory,
                                        const std::string& name, bool through_link = false);

}  // namespace talvoren
