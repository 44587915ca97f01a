// Directories a run creates: the tree below a destination that mirrors the
// directories of the sources.
#pragma once

#include <string>

namespace talvoren {

// Makes every directory of `relative` ("SUB\DEEP\", components ending in a
// backslash) that does not exist below `base` (an existing directory, ending in a
// backslash or a colon). Returns the length of the part of `relative` that exists
// as directories afterwards: relative.size() on success, less when a component
// could not be made (a file of that name, or no right to create it).
std::size_t make_directories(const std::string& base, const std::string& relative);

// What make_directories would return, making nothing: the length of `relative`
// up to the first component that exists as something other than a directory;
// relative.size() when every component is a directory or missing.
std::size_t directories_possible(const std::string& base, const std::string& relative);

}  // namespace talvoren
