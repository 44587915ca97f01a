/*
 * Takes command words to planned outputs in stages, the result of one having the type the next
 * takes: words are filtered to patterns, patterns expand to one file_list each, and the lists are
 * flattened into one planned_file per entry. A file matched twice stays with the earlier pattern,
 * so it is planned once. With a destination, the planned names are then checked against each
 * other, since files from different source directories can land on the same path there. A failure
 * returns at once, with the caller's vector already changed.
 */
#include "driver/file_selection.h"

#include <unordered_map>
#include <unordered_set>

#include "base/ascii_case.h"
#include "base/fatal.h"
#include "base/run_error.h"
#include "driver/output_plan.h"
#include "fs/host.h"
#include "merge/output_files.h"

namespace talvoren {

std::vector<std::string> file_patterns(const std::vector<std::string>& words) {
    std::vector<std::string> patterns;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Entry 0 is skipped as reserved. Words 1 to 3 being /X, a.c and /R give the patterns /X
        // and a.c.
        if (i == 1 || words[i].empty() || words[i][0] != '/') {
            patterns.push_back(words[i]);
        }
    }
    return patterns;
}

std::string shown_path(const std::string& dos_relative) {
    std::string shown = dos_relative;
    const char separator = host_path_separator();
    // Works on a copy for display; the DOS form stays in use for file access. Where the host
    // separator is '/', SRC\A.C is shown as SRC/A.C.
    for (char& c : shown) {
        if (c == '\\') {
            c = separator;
        }
    }
    return shown;
}

status select_files(file_services& files, const std::vector<std::string>& patterns,
                    const run_options& options, std::vector<file_list>& lists,
                    const entry_identity* destination_id) {
    walk_options walk;
    walk.no_lfn_matching = options.no_lfn_matching;
    walk.recurse = options.recurse;
    walk.ignore = options.ignore_patterns;
    walk.git_ignore = options.git_ignore;
    walk.git_fold = host_names_ignore_case();
    if (options.has_destination) {
        walk.skip_directory = options.destination;
        // Without an identity the walk has only the destination's path to know it by.
        if (destination_id != nullptr) {
            walk.skip_id_known = true;
            walk.skip_id = *destination_id;
        }
    }

    // One cache serves the walks of all patterns. The walk options hold a bare pointer to it, so
    // it must outlive the loop below.
    listing_cache listings;
    walk.listings = &listings;
    // One pattern selects every file once.
    walk.identify = patterns.size() > 1;

    lists.clear();
    lists.reserve(patterns.size());
    // A file is known by its full path, as the file services resolve it.
    std::unordered_set<std::string> selected;
    for (const std::string& pattern : patterns) {
        file_list list;
        if (!expand_file_spec(files, pattern, walk, list)) {
            if (list.failure == expand_failure::rules && list.error) {
                return list.error;
            }
            if (list.failure == expand_failure::current_directory) {
                return make_error(exit_io_error, "could not name the current directory");
            }
            if (list.failure == expand_failure::directory) {
                return make_error(exit_io_error, "could not read directory \"%s\"",
                                  shown_path(list.failed_directory).c_str());
            }
            return make_error(exit_io_error, "no files found matching \"%s\"",
                              list.name_pattern.c_str());
        }
        std::vector<file_entry> kept;
        kept.reserve(list.entries.size());
        for (file_entry& entry : list.entries) {
            // A file whose full path could not be had is never taken for another.
            if (entry.identity.empty() || selected.insert(entry.identity).second) {
                kept.push_back(std::move(entry));
            }
        }
        // The list is kept even when every entry was a duplicate: after *.c, the pattern a.c adds
        // an empty list and is no error, because its expansion did succeed.
        list.entries = std::move(kept);
        lists.push_back(std::move(list));
    }

    return std::nullopt;
}

status plan_files(file_services& files, const std::vector<file_list>& lists,
                  const run_options& options, std::vector<planned_file>& plan) {
    const std::string no_destination;
    const std::string& destination = options.has_destination ? options.destination : no_destination;
    // With a destination its drive decides whether outputs get long names, else
    // each pattern's drive.
    const bool destination_lfn = options.has_destination && files.lfn_on_drive(destination);
    std::size_t count = 0;
    for (const file_list& list : lists) {
        count += list.entries.size();
    }
    plan.clear();
    plan.reserve(count);
    for (const file_list& list : lists) {
        for (const file_entry& entry : list.entries) {
            plan.push_back(plan_file(list.source_dir, entry.short_name, entry.long_name,
                                     entry.subdir_short, entry.subdir_long, list.spec_lfn,
                                     destination, destination_lfn,
                                     shown_path(message_name(list, entry))));
        }
    }
    // The clash check covers only names below a destination, so the plan is complete here without
    // one.
    if (!options.has_destination) {
        return std::nullopt;
    }
    // Names below the destination resolve with letter case ignored ("A.c" and
    // "a.c" would be one file there), and with long names through short names
    // too.
    output_plan outputs(files, options.destination);
    outputs.reserve(count);
    std::unordered_set<std::string> taken;
    for (const planned_file& file : plan) {
        const std::string name = file.output.subdir + file.output.name;
        // Both branches record the name and report whether it was already taken. Without long
        // names, A.c and a.c both become A.C, so the second insert fails and the error names the
        // later file.
        if (destination_lfn ? !outputs.take(name) : !taken.insert(ascii_upper(name)).second) {
            return make_error(exit_io_error, "two files would be written to \"%s\"",
                              shown_path(name).c_str());
        }
    }
    return std::nullopt;
}

}  // namespace talvoren
