// Directories a run creates: the tree below a destination that mirrors the
// directories of the sources.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_services.h"

namespace talvoren {

// Makes every directory of `relative` ("SUB\DEEP\", components ending in a
// backslash) that does not exist below `base` (an existing directory, ending in a
// backslash or a colon). Returns the length of the part of `relative` that exists
// as directories afterwards: relative.size() on success, less when a component
// could not be made (a file of that name, a link, or no right to create it).
std::size_t make_directories(file_services& services, const std::string& base,
                             const std::string& relative);

// The destination directory and the directories below it, held open: the
// destination is opened once, on first use, and each directory below it is
// reached from the one above it, never through a link, so that nothing a run
// writes lands outside the tree, whatever is renamed or linked meanwhile. The
// directories of the last subdirectory asked for stay held.
class destination_tree {
public:
    // Reaches the directories through `files`.
    destination_tree(file_services& files, std::string destination)
        : files_(files), destination_(std::move(destination)) {}
    ~destination_tree();
    destination_tree(const destination_tree&) = delete;
    destination_tree& operator=(const destination_tree&) = delete;

    enum class reached {
        directory,  // `handle` holds it
        missing,    // a directory on the way does not exist (or the destination)
        blocked,    // a link, a file or anything else stands on the way, or a make failed
    };
    // The directory `subdir` ("" or "SUB\DEEP\") below the destination, its missing
    // directories made first when `create`. `done` is the length of the part of
    // `subdir` reached as directories.
    reached reach(const std::string& subdir, bool create, int& handle, std::size_t& done);
    // Holds the destination now, when it can be (else the next reach tries
    // again); true with `out` its identity where the host tells it.
    bool hold(entry_identity& out);

private:
    void release_from(std::size_t depth);

    file_services& files_;
    std::string destination_;
    int root_ = -1;
    // The components of the directories held below the destination, with their
    // handles, from the top.
    std::vector<std::pair<std::string, int>> held_;
};

}  // namespace talvoren
