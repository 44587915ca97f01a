// The name of a file in the headers of a check mode's diff: its path from the
// directory the run was started in, so that the diff applies from there.
#pragma once

#include <string>

namespace talvoren {

// The path of the file `name` in the existing directory `directory` (drive,
// colon, directory, final backslash), relative to the current directory of that
// drive, in the drive's long form where it has long names. A file that is not
// below the current directory is named by its path from the drive's root.
// Components are separated by '\'.
std::string path_from_current_directory(const std::string& directory, const std::string& name);

}  // namespace talvoren
