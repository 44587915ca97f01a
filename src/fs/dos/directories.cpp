#include "fs/dos/directories.h"

#include "fs/dos/path_split.h"
#include "fs/file_services.h"

namespace talvoren {

std::size_t make_directories(const std::string& base, const std::string& relative) {
    std::size_t done = 0;
    while (done < relative.size()) {
        const std::size_t end = relative.find('\\', done);
        if (end == std::string::npos) {
            break;
        }
        const std::string path = base + relative.substr(0, end);
        // One that exists already (also made by another run meanwhile) is as good
        // as one made here.
        if (lfn_dir_kind(path) != 1 && fs().make_directory(path) != 0 && lfn_dir_kind(path) != 1) {
            break;
        }
        done = end + 1;
    }
    return done;
}

std::size_t directories_possible(const std::string& base, const std::string& relative) {
    std::size_t done = 0;
    while (done < relative.size()) {
        const std::size_t end = relative.find('\\', done);
        if (end == std::string::npos) {
            break;
        }
        const std::string path = base + relative.substr(0, end);
        if (lfn_dir_kind(path) != 1) {
            // Missing from here on, so it would be made; anything else is in the way.
            std::string found;
            const bool there = fs().lfn_on_drive(path) ? fs().get_long_path(path, found) == 0
                                                       : lfn_path_kind(path) != 0;
            return there ? done : relative.size();
        }
        done = end + 1;
    }
    return done;
}

}  // namespace talvoren
