// Expansion of the file pattern into the list of files a run processes.
// The directory search only delivers candidates; every candidate is matched again
// by match_wildcards, by its long name where the drive offers long names and by
// its short name.
#include "fs/dos/file_spec.h"

#include "base/ascii_case.h"
#include "fs/dos/path_split.h"
#include "fs/dos/wildcards.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// Search attributes: read-only, hidden, system and archive files are candidates;
// directories and the volume label are not.
constexpr unsigned candidate_mask = attr_read_only | attr_hidden | attr_system | attr_archive;

// The file pattern in short form where the drive offers long names, so that a
// directory or file written by its long name reaches the plain services. A path
// that does not exist as a whole (a pattern) keeps its final component as written.
std::string working_path(const std::string& spec, bool spec_lfn) {
    if (!spec_lfn) {
        return spec;
    }
    std::string short_form;
    if (fs().get_short_path(spec, short_form) == 0) {
        return short_form;
    }
    const std::size_t last_backslash = spec.rfind('\\');
    if (last_backslash == std::string::npos ||
        fs().get_short_path(spec.substr(0, last_backslash + 1), short_form) != 0) {
        return spec;
    }
    if (short_form.empty() || short_form.back() != '\\') {
        short_form += '\\';
    }
    return short_form + spec.substr(last_backslash + 1);
}

// "readme." and "*.*" also select names without an extension: such a name is
// matched with a dot appended.
bool wants_bare_name_dot(const std::string& name_pattern) {
    const std::size_t n = name_pattern.size();
    return (n >= 1 && name_pattern[n - 1] == '.') ||
           (n > 1 && name_pattern.compare(n - 2, 2, ".*") == 0);
}

std::string candidate(const std::string& name, bool bare_name_dot) {
    if (bare_name_dot && name.find('.') == std::string::npos) {
        return name + '.';
    }
    return name;
}

}  // namespace

bool expand_file_spec(const std::string& spec, bool no_lfn_matching, file_list& list) {
    list = file_list();
    list.spec_lfn = fs().lfn_on_drive(spec);

    split_result parts;
    const int flags = split_path(working_path(spec, list.spec_lfn), parts);
    list.name_pattern = parts.name + parts.extension;

    // Drive number, 0 = A. Only a letter can name a drive.
    int drive = fs().current_drive();
    if ((flags & split_drive) != 0) {
        const char letter = ascii_upper(parts.drive[0]);
        if (letter < 'A' || letter > 'Z') {
            return false;
        }
        drive = letter - 'A';
    }

    std::string directory = parts.directory;
    if ((flags & split_directory) == 0) {
        std::string current;
        if (fs().current_directory(drive + 1, current) != 0) {
            return false;
        }
        directory = "\\" + current;
    }

    list.source_dir = std::string(1, static_cast<char>('A' + drive)) + ":" + directory;
    if (list.source_dir.back() != '\\') {
        list.source_dir += '\\';
    }

    const bool bare_name_dot = wants_bare_name_dot(list.name_pattern);
    const bool match_long = list.spec_lfn && !no_lfn_matching;
    std::string search_path = list.source_dir;
    if (match_long) {
        search_path += "*.*";
    } else {
        search_path += list.name_pattern;
        if (list.name_pattern.find('.') == std::string::npos) {
            search_path += ".*";
        }
    }

    const char* pattern = list.name_pattern.c_str();
    find_record record;
    std::string long_path;
    for (int found = fs().find_first(search_path, candidate_mask, record); found == 0;
         found = fs().find_next(record)) {
        const std::string& short_name = record.short_name;
        std::string long_name;
        bool selected = false;
        if (list.spec_lfn) {
            if (fs().get_long_path(list.source_dir + short_name, long_path) == 0) {
                long_name = long_path.substr(name_part(long_path));
                if (match_long) {
                    selected =
                        match_wildcards(pattern, candidate(long_name, bare_name_dot).c_str()) != 0;
                }
            } else {
                long_name = short_name;
            }
        }
        if (!selected) {
            selected = match_wildcards(pattern, candidate(short_name, bare_name_dot).c_str()) != 0;
        }
        if (selected) {
            list.entries.push_back(file_entry{short_name, std::move(long_name)});
        }
    }

    return !list.entries.empty();
}

}  // namespace talvoren
