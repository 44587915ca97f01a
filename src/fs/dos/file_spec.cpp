// Expansion of the file pattern into the list of files a run processes.
// The directory search only delivers candidates; every candidate is matched again
// by match_wildcards, by its long name where the drive offers long names and by
// its short name.
#include "fs/dos/file_spec.h"

#include <unordered_map>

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

// A drive with long names: every entry is a candidate, matched by its long name
// and by its short name. Names are matched first, and only the selected entries
// are asked whether the search would deliver them (files with the attributes of
// the candidates), so that entries the pattern does not select cost nothing on
// the host. Few are asked one by one; many by one search over the directory,
// which is cheaper per entry.
void select_by_long_names(file_list& list, bool bare_name_dot) {
    std::vector<named_entry> names;
    if (fs().lfn_find_names(list.source_dir, names) != 0) {
        return;
    }
    const char* pattern = list.name_pattern.c_str();
    std::vector<named_entry*> selected;
    for (named_entry& name : names) {
        if (match_wildcards(pattern, candidate(name.long_name, bare_name_dot).c_str()) != 0 ||
            match_wildcards(pattern, candidate(name.short_name, bare_name_dot).c_str()) != 0) {
            selected.push_back(&name);
        }
    }
    find_record record;
    if (selected.size() * 8 < names.size()) {
        for (named_entry* name : selected) {
            if (fs().find_first(list.source_dir + name->short_name, candidate_mask, record) == 0) {
                list.entries.push_back(file_entry{record.short_name, std::move(name->long_name)});
            }
        }
        return;
    }
    std::unordered_map<std::string, named_entry*> by_short;
    by_short.reserve(selected.size());
    for (named_entry* name : selected) {
        by_short.emplace(name->short_name, name);
    }
    for (int found = fs().find_first(list.source_dir + "*.*", candidate_mask, record); found == 0;
         found = fs().find_next(record)) {
        auto name = by_short.find(record.short_name);
        if (name != by_short.end()) {
            list.entries.push_back(
                file_entry{record.short_name, std::move(name->second->long_name)});
        }
    }
}

// Short names only: the search's own pattern chooses the candidates, each
// matched again by its short name.
void select_by_search(file_list& list, bool bare_name_dot) {
    std::string search_path = list.source_dir + list.name_pattern;
    if (list.name_pattern.find('.') == std::string::npos) {
        search_path += ".*";
    }
    const char* pattern = list.name_pattern.c_str();
    find_record record;
    std::string long_path;
    for (int found = fs().find_first(search_path, candidate_mask, record); found == 0;
         found = fs().find_next(record)) {
        const std::string& short_name = record.short_name;
        if (match_wildcards(pattern, candidate(short_name, bare_name_dot).c_str()) == 0) {
            continue;
        }
        // On a drive with long names (/X) the long name is still the file's name
        // for messages and outputs; the short one stands in when it cannot be had.
        std::string long_name;
        if (list.spec_lfn) {
            long_name = fs().get_long_path(list.source_dir + short_name, long_path) == 0
                            ? long_path.substr(name_part(long_path))
                            : short_name;
        }
        list.entries.push_back(file_entry{short_name, std::move(long_name)});
    }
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
    if (list.spec_lfn && !no_lfn_matching) {
        select_by_long_names(list, bare_name_dot);
    } else {
        select_by_search(list, bare_name_dot);
    }

    return !list.entries.empty();
}

}  // namespace talvoren
