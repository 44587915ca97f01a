// git's ignore rules as a walk of directories meets them: the repository's top
// found above the walk's start, its .git/info/exclude and the .gitignore of
// every directory from the top down, read through the file services.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fs/dos/git_ignore.h"
#include "fs/file_services.h"

namespace talvoren {

class ignore_rules {
public:
    // The rules of the directory `directory` (a DOS path ending in a backslash)
    // where a walk starts. The top is the nearest directory at or above it that
    // holds a ".git"; without one, `directory` itself. `fold` ignores the case of
    // ASCII letters in names. A rule file that cannot be read is its error().
    // The rules read their files through `services`, which outlives them.
    static ignore_rules at_start(file_services& services, const std::string& directory, bool fold);

    // The rules below this directory, in its subdirectory `long_name`, whose DOS
    // path (ending in a backslash) is `directory`: its .gitignore is read (a
    // failed read is the error() of the rules given back).
    ignore_rules enter(const std::string& directory, const std::string& long_name) const;

    // Whether the entry `long_name` of this directory is skipped: ".git" always,
    // else as git's rules say. Everything is skipped in a directory that is
    // itself ignored.
    bool ignores(const std::string& long_name, bool is_directory) const;

    // Code 2 and "error reading from \"path\"" for a rule file that could not be
    // read; the rules are then incomplete and the walk ends.
    const status& error() const { return error_; }

private:
    explicit ignore_rules(file_services& services) : services_(&services) {}

    file_services* services_;
    status error_;
    bool fold_ = false;
    bool all_ignored_ = false;  // this directory, or one above it, is ignored
    std::string relative_;      // "" at the top, else "dir/sub/"
    // From the deepest directory's list to the top's, then the exclude file.
    std::vector<std::shared_ptr<const ignore_list>> lists_;
};

}  // namespace talvoren
