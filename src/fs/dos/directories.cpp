/*
 * Walks a relative path one directory at a time, opening each inside the handle of its parent, and
 * keeps the open chain in held_ below root_. Successive calls to reach reuse the leading part they
 * share; the destructor closes what is left. make_directories does one such walk on a temporary
 * tree.
 */
#include "fs/dos/directories.h"

#include "fs/dos/path_split.h"
#include "fs/file_services.h"

namespace talvoren {

std::size_t make_directories(file_services& services, const std::string& base,
                             const std::string& relative) {
    destination_tree tree(services, base);
    int handle = -1;
    std::size_t done = 0;
    tree.reach(relative, true, handle, done);
    return done;
}

destination_tree::~destination_tree() {
    release_from(0);
    if (root_ >= 0) {
        files_.close_directory(root_);
    }
}

void destination_tree::release_from(std::size_t depth) {
    while (held_.size() > depth) {
        files_.close_directory(held_.back().second);
        held_.pop_back();
    }
}

bool destination_tree::hold(entry_identity& out) {
    if (root_ < 0) {
        root_ = files_.open_directory(destination_);
    }
    return root_ >= 0 && files_.directory_identity(root_, out) == 0;
}

destination_tree::reached destination_tree::reach(const std::string& subdir, bool create,
                                                  int& handle, std::size_t& done) {
    handle = -1;
    done = 0;
    if (root_ < 0) {
        root_ = files_.open_directory(destination_);
        if (root_ < 0) {
            return reached::missing;
        }
    }
    // The directories held already that lead there are kept; the others go.
    std::size_t depth = 0;
    int at = root_;
    while (done < subdir.size()) {
        const std::size_t end = subdir.find('\\', done);
        if (end == std::string::npos) {
            break;
        }
        const std::string name = subdir.substr(done, end - done);
        if (depth < held_.size() && held_[depth].first == name) {
            at = held_[depth].second;
        } else {
            release_from(depth);
            int below = -1;
            const int result = files_.open_subdirectory(at, name, create, below);
            if (result != 0) {
                return result == 1 ? reached::missing : reached::blocked;
            }
            held_.emplace_back(name, below);
            at = below;
        }
        ++depth;
        done = end + 1;
    }
    release_from(depth);
    handle = at;
    return reached::directory;
}

}  // namespace talvoren
