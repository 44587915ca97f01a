// Expansion of the file pattern into the list of files a run processes.
// The directory search only delivers candidates; every candidate is matched again
// by match_wildcards, by its long name where the drive offers long names and by
// its short name.
#include "fs/dos/file_spec.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/ascii_case.h"
#include "fs/dos/ignore_rules.h"
#include "fs/dos/path_split.h"
#include "fs/dos/wildcards.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"

namespace talvoren {

namespace {

// Search attributes: read-only, hidden, system and archive files are candidates;
// directories and the volume label are not.
constexpr unsigned candidate_mask = attr_read_only | attr_hidden | attr_system | attr_archive;
// The subdirectories a walk may enter: no hidden or system ones.
constexpr unsigned directory_mask = attr_directory | attr_read_only | attr_archive;

// The file pattern in short form where the drive offers long names, so that a
// directory or file written by its long name reaches the plain services. A path
// that does not exist as a whole (a pattern) keeps its final component as written.
std::string working_path(file_services& services, const std::string& spec, bool spec_lfn) {
    if (!spec_lfn) {
        return spec;
    }
    std::string short_form;
    if (services.get_short_path(spec, short_form) == 0) {
        return short_form;
    }
    const std::size_t last_backslash = spec.rfind('\\');
    if (last_backslash == std::string::npos ||
        services.get_short_path(spec.substr(0, last_backslash + 1), short_form) != 0) {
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

// Per pattern: what every directory of the walk is searched and matched with.
struct walker {
    file_services& services;
    const walk_options& options;
    file_list& list;
    std::string search_name;  // the search pattern behind a directory's path
    bool bare_name_dot = false;
    bool match_long = false;
    std::string skip_identity;
    // The skipped directory's identity on the host, where the host tells it: a
    // path through a link names the same directory as the tree's own path to it.
    bool skip_by_id = false;
    entry_identity skip_id;
    std::vector<bool> ignore_dots;  // bare_name_dot of each ignore pattern
    // git's rules in the directory being listed, or none.
    const ignore_rules* rules = nullptr;

    bool ignored(const std::string& name) const {
        for (std::size_t i = 0; i < options.ignore.size(); ++i) {
            if (match_wildcards(options.ignore[i].c_str(),
                                candidate(name, ignore_dots[i]).c_str()) != 0) {
                return true;
            }
        }
        return false;
    }

    // What a search of `directory` delivers: the files, with their long names
    // where the drive has them.
    // A walk that searches every name (long names matched) takes the
    // subdirectories from the same search.
    directory_listing list_files(const std::string& directory) const {
        directory_listing listing;
        listing.has_subdirs = options.recurse && match_long;
        const unsigned mask =
            listing.has_subdirs ? candidate_mask | attr_directory : candidate_mask;
        find_record record;
        for (int found = services.find_first(directory + search_name, mask, record); found == 0;
             found = services.find_next(record)) {
            if ((record.attributes & attr_directory) != 0) {
                if (enterable(record)) {
                    listing.subdirs.push_back(record.short_name);
                }
                continue;
            }
            listed_file file{record.short_name, std::string(), std::string()};
            if (list.spec_lfn &&
                services.get_long_path(directory + record.short_name, file.long_path) == 0) {
                file.long_name = file.long_path.substr(name_part(file.long_path));
            } else {
                file.long_path.clear();
                file.long_name = file.short_name;
            }
            listing.files.push_back(std::move(file));
        }
        return listing;
    }

    // Every entry of `directory` by its names only, nothing asked of the host per
    // entry: directories and entries a search would not deliver may be among them.
    directory_listing list_names(const std::string& directory) const {
        std::vector<named_entry> names;
        const bool listed = services.lfn_find_names(directory, names) == 0;
        return by_names(listed, std::move(names));
    }

    // As list_names, only the entries the pattern, which holds no wildcard, can
    // select: the host need not name the directory's other entries.
    directory_listing list_named(const std::string& directory) const {
        std::vector<named_entry> names;
        const bool listed = services.lfn_find_named(directory, list.name_pattern, names) == 0;
        return by_names(listed, std::move(names));
    }

    static directory_listing by_names(bool listed, std::vector<named_entry> names) {
        directory_listing listing;
        if (!listed) {
            return listing;
        }
        listing.files.reserve(names.size());
        for (named_entry& name : names) {
            listing.files.push_back(
                listed_file{std::move(name.short_name), std::move(name.long_name), std::string()});
        }
        return listing;
    }

    // The positions in `listing` of the files that a pattern without wildcards
    // can select: those whose long or short name equals it with case ignored, or
    // equals it without its final dot ("readme." selects README).
    std::vector<std::size_t> named_in(directory_listing& listing) const {
        if (!listing.named_once) {
            listing.named_once = true;
            return named_in_by_pass(listing);
        }
        if (listing.by_name.empty()) {
            for (std::size_t i = 0; i < listing.files.size(); ++i) {
                const listed_file& file = listing.files[i];
                listing.by_name[ascii_upper(file.short_name)].push_back(i);
                if (file.long_name != file.short_name) {
                    listing.by_name[ascii_upper(file.long_name)].push_back(i);
                }
            }
        }
        std::vector<std::size_t> positions;
        std::string key = ascii_upper(list.name_pattern);
        for (int round = 0; round < 2; ++round) {
            auto hit = listing.by_name.find(key);
            if (hit != listing.by_name.end()) {
                positions.insert(positions.end(), hit->second.begin(), hit->second.end());
            }
            if (!bare_name_dot || key.empty() || key.back() != '.') {
                break;
            }
            key.pop_back();
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        return positions;
    }

    // named_in for a listing asked once: each name compared, in listing order.
    std::vector<std::size_t> named_in_by_pass(const directory_listing& listing) const {
        const std::string& key = list.name_pattern;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < listing.files.size(); ++i) {
            const listed_file& file = listing.files[i];
            if (name_can_select(key, file.short_name) || name_can_select(key, file.long_name)) {
                positions.push_back(i);
            }
        }
        return positions;
    }

    bool selects(const listed_file& file) const {
        const char* pattern = list.name_pattern.c_str();
        // Where no long name could be had, the long name is the short one.
        const bool selected =
            (match_long &&
             match_wildcards(pattern, candidate(file.long_name, bare_name_dot).c_str()) != 0) ||
            match_wildcards(pattern, candidate(file.short_name, bare_name_dot).c_str()) != 0;
        if (!selected) {
            return false;
        }
        const std::string& name = list.spec_lfn ? file.long_name : file.short_name;
        return !ignored(name) && (rules == nullptr || !rules->ignores(name, false));
    }

    // Adds the entry of `file`, a copy or (from a listing of its own) moved.
    // `long_directory` is the directory's long path where a listing by names gave
    // no full paths, else empty.
    template <class listed>
    void add(const std::string& directory, const std::string& long_directory, listed&& file,
             const std::string& subdir_short, const std::string& subdir_long) {
        std::string identity;
        if (!options.identify) {
            // Nothing to tell apart.
        } else if (!file.long_path.empty()) {
            identity = std::forward<listed>(file).long_path;
        } else if (!long_directory.empty()) {
            identity = long_directory + file.long_name;
        } else {
            identity = path_identity(services, directory + file.short_name);
        }
        list.entries.push_back(
            file_entry{std::forward<listed>(file).short_name,
                       list.spec_lfn ? std::forward<listed>(file).long_name : std::string(),
                       subdir_short, subdir_long, std::move(identity)});
    }

    // Adds the selected files of the directory `subdir_short` and returns the
    // listing they came from (`own` when it is no shared one). Without recursion a
    // drive with long names is listed by names, and only the selected entries are
    // asked of the host (so that entries the pattern does not select cost nothing
    // there); with recursion one search gives the files and the subdirectories.
    const directory_listing* files_of(const std::string& subdir_short,
                                      const std::string& subdir_long, directory_listing& own) {
        const std::string directory = list.source_dir + subdir_short;
        const bool by_names = match_long && !options.recurse;
        // A single name asks for its own entries only, the first time its
        // directory is met; a second pattern there lists the directory, for it
        // and every later one.
        const bool one_name = by_names && !has_wildcards(list.name_pattern);
        const auto whole = [&] { return by_names ? list_names(directory) : list_files(directory); };
        directory_listing* listing = &own;
        // Only a listing of every file is worth keeping for other patterns.
        if (options.listings != nullptr && match_long) {
            auto cached = options.listings->find(directory);
            if (cached == options.listings->end() && one_name) {
                own = list_named(directory);
                directory_listing marker;
                marker.named_only = true;
                options.listings->emplace(directory, std::move(marker));
            } else {
                if (cached == options.listings->end()) {
                    cached = options.listings->emplace(directory, whole()).first;
                } else if (cached->second.named_only) {
                    cached->second = whole();
                }
                listing = &cached->second;
            }
        } else {
            own = one_name ? list_named(directory) : whole();
        }

        std::vector<std::size_t> chosen;
        if (listing != &own && !has_wildcards(list.name_pattern)) {
            for (std::size_t i : named_in(*listing)) {
                if (selects(listing->files[i])) {
                    chosen.push_back(i);
                }
            }
        } else {
            for (std::size_t i = 0; i < listing->files.size(); ++i) {
                if (selects(listing->files[i])) {
                    chosen.push_back(i);
                }
            }
        }
        if (by_names) {
            chosen = delivered(directory, *listing, chosen, one_name && listing == &own);
        }
        std::string long_directory;
        if (by_names && options.identify && !chosen.empty() &&
            services.get_long_path(directory, long_directory) == 0 &&
            long_directory.back() != '\\') {
            long_directory += '\\';
        }
        for (std::size_t i : chosen) {
            if (listing == &own) {
                add(directory, long_directory, std::move(own.files[i]), subdir_short, subdir_long);
            } else {
                add(directory, long_directory, listing->files[i], subdir_short, subdir_long);
            }
        }
        return listing;
    }

    // Of the entries `chosen` of a listing by names, those a search delivers (files
    // with the attributes of the candidates), in search order. Few are asked one
    // by one, and always those of a listing of one name (`named`), whose
    // directory may be big; many by one search over the directory, which is
    // cheaper per entry.
    std::vector<std::size_t> delivered(const std::string& directory,
                                       const directory_listing& listing,
                                       const std::vector<std::size_t>& chosen, bool named) const {
        std::vector<std::size_t> kept;
        find_record record;
        if (named || chosen.size() * 8 < listing.files.size()) {
            for (std::size_t i : chosen) {
                if (services.find_first(directory + listing.files[i].short_name, candidate_mask,
                                        record) == 0) {
                    kept.push_back(i);
                }
            }
            return kept;
        }
        std::unordered_map<std::string, std::size_t> by_short;
        by_short.reserve(chosen.size());
        for (std::size_t i : chosen) {
            by_short.emplace(listing.files[i].short_name, i);
        }
        for (int found = services.find_first(directory + "*.*", candidate_mask, record); found == 0;
             found = services.find_next(record)) {
            auto hit = by_short.find(record.short_name);
            if (hit != by_short.end()) {
                kept.push_back(hit->second);
            }
        }
        return kept;
    }

    // A directory that a walk enters: not hidden or system, no link, not "." or "..".
    static bool enterable(const find_record& record) {
        return (record.attributes & attr_directory) != 0 &&
               (record.attributes & (attr_hidden | attr_system | attr_link)) == 0 &&
               record.short_name != "." && record.short_name != "..";
    }

    // The short names of the subdirectories to enter, from `listing` when its
    // search delivered them, else from a search of their own.
    std::vector<std::string> subdirectory_names(const std::string& directory,
                                                const directory_listing* listing) {
        if (listing != nullptr && listing->has_subdirs) {
            return listing->subdirs;
        }
        std::vector<std::string> names;
        find_record record;
        for (int found = services.find_first(directory + "*.*", directory_mask, record); found == 0;
             found = services.find_next(record)) {
            if (enterable(record)) {
                names.push_back(record.short_name);
            }
        }
        return names;
    }

    // Whether `path` is the directory not entered: by identity where the host
    // tells both, else by `identity` (its path identity, made when empty).
    bool is_skipped(const std::string& path, std::string& identity) {
        entry_identity id;
        if (skip_by_id && services.get_identity(path, id) == 0) {
            return id.device == skip_id.device && id.index == skip_id.index;
        }
        if (identity.empty()) {
            identity = path_identity(services, path);
        }
        return !skip_identity.empty() && identity == skip_identity;
    }

    // The subdirectories to enter, as pairs of short and long name, in search order.
    std::vector<std::pair<std::string, std::string>> subdirectories(
        const std::string& directory, const directory_listing* listing) {
        std::vector<std::pair<std::string, std::string>> found_dirs;
        std::string long_path;
        for (std::string& short_name : subdirectory_names(directory, listing)) {
            std::string long_name = short_name;
            std::string identity;
            if (list.spec_lfn && services.get_long_path(directory + short_name, long_path) == 0) {
                long_name = long_path.substr(name_part(long_path));
                identity = long_path;
            }
            if (ignored(long_name) || (rules != nullptr && rules->ignores(long_name, true))) {
                continue;
            }
            if ((skip_by_id || !skip_identity.empty()) &&
                is_skipped(directory + short_name, identity)) {
                continue;
            }
            found_dirs.emplace_back(std::move(short_name), std::move(long_name));
        }
        return found_dirs;
    }

    // `here`: git's rules in this directory, or none. False when a directory to
    // enter could not be; `list` then says which.
    bool walk(const std::string& subdir_short, const std::string& subdir_long,
              const ignore_rules* here) {
        rules = here;
        directory_listing own;
        const directory_listing* listing = files_of(subdir_short, subdir_long, own);
        if (!options.recurse) {
            return true;
        }
        // A listing of a parent may name a directory that cannot be listed
        // (unreadable, or its path too long for the host): a search inside it
        // finds nothing rather than fail. So an empty search below the
        // pattern's directory asks whether the directory could be listed.
        const bool found_nothing =
            listing->files.empty() && (!listing->has_subdirs || listing->subdirs.empty());
        if (!subdir_short.empty() && found_nothing &&
            !listable_directory(list.source_dir + subdir_short)) {
            list.failure = expand_failure::directory;
            const std::string& named = list.spec_lfn ? subdir_long : subdir_short;
            list.failed_directory = named.substr(0, named.size() - 1);
            return false;
        }
        for (const auto& sub : subdirectories(list.source_dir + subdir_short, listing)) {
            const std::string inner_short = subdir_short + sub.first + '\\';
            std::optional<ignore_rules> inner;
            if (here != nullptr) {
                inner = here->enter(list.source_dir + inner_short, sub.second);
                if (inner->error()) {
                    list.failure = expand_failure::rules;
                    list.error = inner->error();
                    return false;
                }
            }
            const bool entered =
                walk(inner_short, subdir_long + (list.spec_lfn ? sub.second : sub.first) + '\\',
                     inner ? &*inner : nullptr);
            rules = here;  // the inner rules are gone
            if (!entered) {
                return false;
            }
        }
        return true;
    }

    // Whether the directory `path` (with its final backslash) can be listed,
    // where the drive tells that by a listing by names; else whether a search by
    // its own path finds it as a directory.
    bool listable_directory(std::string path) const {
        std::vector<named_entry> names;
        if (list.spec_lfn) {
            return services.lfn_find_names(path, names) == 0;
        }
        path.pop_back();
        find_record record;
        return services.find_first(path, directory_mask | attr_hidden | attr_system, record) == 0 &&
               (record.attributes & attr_directory) != 0;
    }
};

}  // namespace

std::string path_identity(file_services& services, const std::string& path) {
    std::string long_path;
    if (services.lfn_on_drive(path) && services.get_long_path(path, long_path) == 0) {
        return long_path;
    }
    int drive = services.current_drive();
    std::string rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = ascii_upper(path[0]);
        if (letter < 'A' || letter > 'Z') {
            return std::string();
        }
        drive = letter - 'A';
        rest = path.substr(2);
    }
    if (rest.empty() || rest[0] != '\\') {
        std::string current;
        if (services.current_directory(drive + 1, current) != 0) {
            return std::string();
        }
        rest = "\\" + current + "\\" + rest;
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string component = rest.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(ascii_upper(component));
    }
    std::string identity(1, static_cast<char>('A' + drive));
    identity += ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            identity += '\\';
        }
        identity += parts[i];
    }
    return identity;
}

bool expand_file_spec(file_services& services, const std::string& spec, const walk_options& options,
                      file_list& list) {
    list = file_list();
    list.spec_lfn = services.lfn_on_drive(spec);

    split_result parts;
    const int flags = split_path(working_path(services, spec, list.spec_lfn), parts);
    list.name_pattern = parts.name + parts.extension;

    // Drive number, 0 = A. Only a letter can name a drive.
    int drive = services.current_drive();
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
        if (services.current_directory(drive + 1, current) != 0) {
            // The current drive exists: its directory could not be named.
            if (drive == services.current_drive()) {
                list.failure = expand_failure::current_directory;
            }
            return false;
        }
        directory = "\\" + current;
    }

    list.source_dir = std::string(1, static_cast<char>('A' + drive)) + ":" + directory;
    if (list.source_dir.back() != '\\') {
        list.source_dir += '\\';
    }

    walker walk{services,
                options,
                list,
                std::string(),
                wants_bare_name_dot(list.name_pattern),
                list.spec_lfn && !options.no_lfn_matching,
                std::string(),
                false,
                {},
                {},
                nullptr};
    if (walk.match_long) {
        walk.search_name = "*.*";
    } else {
        walk.search_name = list.name_pattern;
        if (list.name_pattern.find('.') == std::string::npos) {
            walk.search_name += ".*";
        }
    }
    for (const std::string& ignore : options.ignore) {
        walk.ignore_dots.push_back(wants_bare_name_dot(ignore));
    }
    if (options.recurse && !options.skip_directory.empty()) {
        walk.skip_identity = path_identity(services, options.skip_directory);
        walk.skip_by_id = options.skip_id_known;
        walk.skip_id = options.skip_id;
        if (!walk.skip_by_id) {
            walk.skip_by_id = services.get_identity(options.skip_directory, walk.skip_id) == 0;
        }
    }
    std::optional<ignore_rules> rules;
    if (options.git_ignore) {
        rules = ignore_rules::at_start(services, list.source_dir, options.git_fold);
        if (rules->error()) {
            list.failure = expand_failure::rules;
            list.error = rules->error();
            return false;
        }
    }
    if (!walk.walk(std::string(), std::string(), rules ? &*rules : nullptr)) {
        list.entries.clear();
        return false;
    }
    return !list.entries.empty();
}

}  // namespace talvoren
