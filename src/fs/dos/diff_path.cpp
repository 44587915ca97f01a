#include "fs/dos/diff_path.h"

#include "base/ascii_case.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// Whether `path` is `prefix` or lies below it, ASCII letter case ignored as
// paths are resolved.
bool starts_with_directory(const std::string& path, const std::string& prefix) {
    if (prefix.empty()) {
        return true;
    }
    if (path.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_upper(path[i]) != ascii_upper(prefix[i])) {
            return false;
        }
    }
    return path.size() == prefix.size() || path[prefix.size()] == '\\';
}

// The full long form of `asked` as the host resolves it: its longest existing
// part as the host names it, the rest as written. False when not even its
// directory can be had in long form.
bool resolved_long_form(file_services& files, const std::string& asked, bool through_link,
                        std::string& full) {
    if (through_link && files.get_final_path(asked, full) == 0) {
        return true;
    }
    if (files.get_long_path(asked, full) == 0) {
        return true;
    }
    // What a run would make (a new file, directories below a destination with
    // /R) does not exist yet.
    for (std::size_t cut = asked.rfind('\\'); cut != std::string::npos && cut > 2;
         cut = asked.rfind('\\', cut - 1)) {
        if (files.get_long_path(asked.substr(0, cut), full) == 0) {
            full += (full.back() == '\\' ? "" : "\\") + asked.substr(cut + 1);
            return true;
        }
    }
    return false;
}

// The directories of `full` from offset `from` on as their directories hold
// them: a host may give a directory in the letter case it was asked in.
void take_stored_case(file_services& files, std::string& full, std::size_t from) {
    std::string long_path;
    for (std::size_t end = full.find('\\', from); end != std::string::npos;
         end = full.find('\\', end + 1)) {
        const std::size_t begin = full.rfind('\\', end - 1) + 1;
        if (begin <= from || files.get_long_path(full.substr(0, end), long_path) != 0) {
            continue;
        }
        const std::string stored = long_path.substr(long_path.rfind('\\') + 1);
        full.replace(begin, end - begin, stored);
        end = begin + stored.size();
    }
}

// `path` with every run of backslashes made one, as resolution reads it: a path
// taken as written may hold an empty component ("D:\\X").
void collapse_separators(std::string& path) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '\\' || kept == 0 || path[kept - 1] != '\\') {
            path[kept++] = path[i];
        }
    }
    path.resize(kept);
}

}  // namespace

std::string path_from_current_directory(file_services& files, const std::string& directory,
                                        const std::string& name, bool through_link) {
    const std::string asked = directory + name;
    const bool lfn = files.lfn_on_drive(asked);
    std::string full;
    if (!lfn || !resolved_long_form(files, asked, through_link, full)) {
        full = asked;
    }
    collapse_separators(full);
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') {
        // Relative to the current directory already ("OUT\"), or a drive's
        // current directory ("D:").
        const std::size_t colon = directory.size() >= 2 && directory[1] == ':' ? 2 : 0;
        return directory.substr(colon) + name;
    }
    const int drive = ascii_upper(full[0]) - 'A' + 1;
    std::string current;
    const int no_current =
        lfn ? files.lfn_get_current_dir(drive, current) : files.current_directory(drive, current);
    std::size_t below = 3;  // the root
    if (no_current == 0 && starts_with_directory(full.substr(below), current)) {
        below += current.size();
        if (below < full.size() && full[below] == '\\') {
            ++below;
        }
    }
    if (lfn) {
        take_stored_case(files, full, below > 3 ? below - 1 : 2);
    }
    return full.substr(below);
}

}  // namespace talvoren
