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

}  // namespace

std::string path_from_current_directory(const std::string& directory, const std::string& name) {
    // "C:\A\B\" is asked for as "C:\A\B"; the root stays "C:\".
    std::string asked = directory;
    if (asked.size() > 3 && asked.back() == '\\') {
        asked.pop_back();
    }
    const bool lfn = fs().lfn_on_drive(asked);
    std::string full;
    int failed = lfn ? fs().get_long_path(asked, full) : 1;
    // A directory that a run would make (below a destination, with /R) does not
    // exist yet: its existing part is taken in long form and the rest as written.
    std::string missing;
    for (std::size_t cut = asked.rfind('\\');
         failed != 0 && lfn && cut != std::string::npos && cut > 2;
         cut = asked.rfind('\\', cut - 1)) {
        failed = fs().get_long_path(asked.substr(0, cut), full);
        if (failed == 0) {
            missing = asked.substr(cut + 1);
        }
    }
    if (failed != 0) {
        full = asked;
    } else if (!missing.empty()) {
        full += (full.back() == '\\' ? "" : "\\") + missing;
    }
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') {
        // Relative to the current directory already ("OUT\"), or a drive's
        // current directory ("D:").
        const std::size_t colon = full.size() >= 2 && full[1] == ':' ? 2 : 0;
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
    if (!rest.empty() && rest.back() != '\\') {
        rest += '\\';
    }
    return rest + name;
}

}  // namespace talvoren
