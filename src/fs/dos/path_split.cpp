/*
 * Splits DOS paths into drive, directory, name and extension, and tells whether a path names a
 * file, a directory or nothing. path_kind looks the path up with a find; dir_kind uses split_path
 * to single out a drive's root and hands other paths to path_kind. The two lfn_ checks first turn
 * the path into its short form where the drive has long names. The answers are numbered
 * differently: path_kind gives 1 for a file and 2 for a directory, dir_kind the reverse, and both
 * give 0 for nothing found.
 */
#include "fs/dos/path_split.h"

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// Drive number (1 = A) of a letter for the long-name probe; a character below
// '@' gives 0, the current drive.
int drive_number_of(char letter) {
    int number = static_cast<unsigned char>(ascii_upper(letter)) - 64;
    return number < 0 ? 0 : number;
}

// Whether the checks work on the short form of `path`: its drive offers long
// names and answers the long-name current-directory probe.
bool use_short_form(file_services& services, const std::string& path) {
    std::string unused;
    std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) {
        char letter = path[colon - 1];
        return services.lfn_on_drive_letter(letter) &&
               services.lfn_get_current_dir(drive_number_of(letter), unused) == 0;
    }
    return services.lfn_on_drive_number(0) && services.lfn_get_current_dir(0, unused) == 0;
}

}  // namespace

std::size_t name_part(const std::string& path) {
    std::size_t at = path.find_last_of("\\:");
    return at == std::string::npos ? 0 : at + 1;
}

int split_path(const std::string& path, split_result& out) {
    out = split_result{};
    int flags = 0;
    std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) {
        // Only the letter before the colon is taken, so an opening quote in front of it is left
        // out.
        out.drive = path.substr(colon - 1, 2);
        flags |= split_drive;
    }
    std::size_t start = 0;
    if (colon != std::string::npos) {
        start = colon + 1;
    } else if (!path.empty() && path[0] == '"') {
        start = 1;
    }
    // A backslash before the start (as in A\B:C) gives no directory part.
    std::size_t slash = path.rfind('\\');
    std::size_t final_start = start;
    if (slash != std::string::npos && slash >= start) {
        out.directory = path.substr(start, slash + 1 - start);
        flags |= split_directory;
        final_start = slash + 1;
    }
    std::string final_component = path.substr(final_start);
    // A last part of "." or ".." is a directory: "C:\A\.." gives the directory "\A\.." and no
    // name.
    if (final_component == "." || final_component == "..") {
        out.directory += final_component;
        return flags | split_directory;
    }
    // The last dot divides: "a.tar.gz" gives "a.tar" and ".gz", while ".gitignore" gives an empty
    // name and only an extension.
    std::size_t dot = final_component.rfind('.');
    out.name = final_component.substr(0, dot);
    if (!out.name.empty()) {
        flags |= split_name;
        if (has_wildcards(out.name)) {
            flags |= split_wildcards;
        }
    }
    if (dot != std::string::npos) {
        out.extension = final_component.substr(dot);
        flags |= split_extension;
        if (has_wildcards(out.extension)) {
            flags |= split_wildcards;
        }
    }
    if ((flags & split_extension) != 0 && out.extension.back() == '"') {
        out.extension.pop_back();
    } else if ((flags & split_name) != 0 && out.name.back() == '"') {
        out.name.pop_back();
    }
    return flags;
}

int path_kind(file_services& services, const std::string& path) {
    // A find would take wildcards as a pattern and report on some entry that fits.
    if (has_wildcards(path)) {
        return 0;
    }
    find_record record;
    if (services.find_first(
            path, attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive,
            record) != 0) {
        return 0;
    }
    return (record.attributes & attr_directory) != 0 ? 2 : 1;
}

int dir_kind(file_services& services, const std::string& path) {
    std::string copy = path;
    // With the backslash added, split_path takes the whole path as a directory; "C:" and the empty
    // path thereby become roots.
    if (copy.empty() || copy.back() != '\\') {
        copy += '\\';
    }
    split_result parts;
    int flags = split_path(copy, parts);
    // A root has no entry of its own that a find could report, so its drive is asked for its
    // current directory instead.
    if (parts.directory == "\\") {
        int drive = (flags & split_drive) != 0
                        ? static_cast<unsigned char>(ascii_upper(parts.drive[0])) - 64
                        : services.current_drive() + 1;
        std::string unused;
        return services.current_directory(drive, unused) == 0 ? 1 : 0;
    }
    copy.pop_back();
    switch (path_kind(services, copy)) {
        case 2:
            return 1;
        case 1:
            return 2;
        default:
            return 0;
    }
}

int lfn_path_kind(file_services& services, const std::string& path) {
    if (has_wildcards(path)) {
        return 0;
    }
    if (!use_short_form(services, path)) {
        return path_kind(services, path);
    }
    std::string short_path;
    // When no short path can be got, the answer is 0, the same as for nothing there.
    return services.get_short_path(path, short_path) == 0 ? path_kind(services, short_path) : 0;
}

int lfn_dir_kind(file_services& services, const std::string& path) {
    if (!use_short_form(services, path)) {
        return dir_kind(services, path);
    }
    std::string short_path;
    return services.get_short_path(path, short_path) == 0 ? dir_kind(services, short_path) : 0;
}

}  // namespace talvoren
