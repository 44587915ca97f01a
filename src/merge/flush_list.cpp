/*
 * Gathers changed entries in two parallel vectors and hands every path noted to the file services
 * in one call.
 */
#include "merge/flush_list.h"

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

bool flush_list::flush_data(int handle) { return !enabled_ || files_.flush_file(handle) == 0; }

void flush_list::changed(const std::string& path, const std::string& name) {
    // The host flushes each directory once, however many of its entries are noted.
    if (!enabled_) {
        return;
    }
    paths_.push_back(path);
    names_.push_back(name);
}

status flush_list::flush_directories() {
    if (!enabled_ || paths_.empty()) {
        return std::nullopt;
    }
    std::size_t failed = 0;
    if (files_.flush_directories(paths_, failed) != 0) {
        // An index into the paths also finds the name; back() is valid because an empty list
        // returned earlier.
        const std::string& name = failed < names_.size() ? names_[failed] : names_.back();
        return make_error(exit_io_error, "could not flush \"%s\"", name.c_str());
    }
    // Reached only on success, so after a failure the entries stay noted.
    paths_.clear();
    names_.clear();
    return std::nullopt;
}

}  // namespace talvoren
