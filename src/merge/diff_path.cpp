#include "merge/diff_path.h"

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
bool resolved_long_form(const std::string& asked, bool through_link, std::string& full) {
    if (through_link && fs().get_final_path(asked, full) == 0) {
        return true;
    }
    if (fs().get_long_path(asked, full) == 0) {
        return true;
    }
    // What a run would make (a new file, directories below a destination with
    // /R) does not exist yet.
    for (std::size_t cut = asked.rfind('\\'); cut != std::string::npos && cut > 2;
         cut = asked.rfind('\\', cut - 1)) {
        if (fs().get_long_path(asked.substr(0, cut), full) == 0) {
            full += (full.back() == '\\' ? "" : "\\") + asked.substr(cut + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string path_from_current_directory(const std::string& directory, const std::string& name,
                                        bool through_link) {
    const std::string asked = directory + name;
    const bool lfn = fs().lfn_on_drive(asked);
    std::string full;
    if (!lfn || !resolved_long_form(asked, through_link, full)) {
        full = asked;
    }
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') {
        // Relative to the current directory already ("OUT\"), or a drive's
        // current directory ("D:").
        const std::size_t colon = directory.size() >= 2 && directory[1] == ':' ? 2 : 0;
        return directory.substr(colon) + name;
    }
    const int drive = ascii_upper(full[0]) - 'A' + 1;
    std::string current;
    const int no_current =
        lfn ? fs().lfn_get_current_dir(drive, current) : fs().current_directory(drive, current);
    std::string rest = full.substr(3);  // below the root
    if (no_current == 0 && starts_with_directory(rest, current)) {
        rest = rest.substr(current.size());
        if (!rest.empty() && rest[0] == '\\') {
            rest.erase(0, 1);
        }
    }
    return rest;
}

}  // namespace talvoren
