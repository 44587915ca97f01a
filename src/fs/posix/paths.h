// From DOS paths to host paths: the drives (C: on the host root, and the drives
// tests add), the directories the run has looked into, and the resolution of a
// DOS path component by component. Internal to the host file services.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fs/posix/dos_directory.h"

namespace talvoren {
struct named_entry;
}

namespace talvoren::posix {

struct drive {
    char letter = 'C';
    std::string root;  // host directory, without a trailing slash ("/" for the host root)
    bool long_names = true;
};

// A DOS path taken down to the host.
struct resolved_path {
    const drive* on = nullptr;
    std::vector<std::string> long_parts;  // host names of the existing components
    bool exists = false;                  // the final component exists
    bool named = false;                   // the path ends in a name, not in "." or ".."
    std::string missing;                  // the final component as written, when it does not
    std::string parent_host;              // host directory holding the final entry
    std::string host;                     // host path of the final entry (or of the new one)
    bool is_root() const { return exists && long_parts.empty(); }
};

// The drives and what the layer has learned of the host's directories: each
// listed once, kept for the life of the services object that owns this, and
// updated with the layer's own changes.
class dos_paths {
public:
    // The drive of upper-case or lower-case `letter`, or null when it names none.
    const drive* find_drive(char letter) const;
    // The drive of `path` (letter before a colon in second place, else drive C).
    const drive* drive_of(const std::string& path) const;

    // Resolves `path`. Fails (false) when the drive does not exist or a directory on
    // the way does not, for a drive alone or an empty path, and when a trailing
    // backslash follows a file; a missing final component gives true, exists false.
    // Without `probe_last`, a final component the cache does not know is taken as
    // missing without asking the host (for a caller that creates it exclusively and
    // learns of an entry made behind the layer's back from that).
    bool resolve(const std::string& path, resolved_path& out, bool probe_last = true);

    // The current directory of drive `on` as components (host names), or false
    // when the working directory cannot be reached from it.
    bool current_parts(const drive& on, resolved_path& out);

    // The short names of the components of `where` (resolved, existing), or false
    // when one cannot be had. A directory on the way is listed only where its
    // entry's short name depends on its other entries.
    bool short_parts(const resolved_path& where, std::vector<std::string>& out);

    // The entries of host directory `host_dir` that the file name `name` (no
    // wildcards) can select, as its listing holds them (dos_directory::named), or
    // false when it cannot be listed. Where the answer cannot differ from the
    // listing's, the host is asked for each spelling of `name` instead.
    bool named_entries(const std::string& host_dir, const std::string& name,
                       std::vector<named_entry>& out);
    // The entry of `host_dir` whose short name is `short_form` (either case), by
    // its host name and its short name as the listing gives them; found by its
    // spellings where the directory is not listed (probe_spelling).
    bool entry_by_short_name(const std::string& host_dir, const std::string& short_form,
                             std::string& host_name, std::string& short_name);

    // What the layer knows of host directory `host_dir`, listing it on first use; null
    // when it is not a directory, or (with a `limit`) when it holds more entries.
    dos_directory* directory_at(const std::string& host_dir, std::size_t limit = SIZE_MAX);
    // What the layer knows of the directory open on `fd`, by its identity (shared
    // with the listing of any path that names it), listing it through the handle
    // on first use; null when it is not a directory.
    std::shared_ptr<dos_directory> directory_of_handle(int fd);
    // Tells the caches of a change the layer made itself.
    void note_created(const std::string& parent_host, const std::string& name);
    void note_removed(const std::string& parent_host, const std::string& name);
    // An entry moved: when it is a directory, its cached listings follow it (for
    // any other entry nothing is cached, and nothing changes).
    void note_directory_moved(const std::string& old_host, const std::string& new_host);

    // Test hooks (see test_hooks.h).
    void add_drive(char letter, const std::string& host_root, bool long_names);
    void forget_all();
    std::size_t listings_made() const { return listings_made_; }

private:
    // `listing` is host_dir's when the caller has it at hand (else null). `read`
    // is set to the listing the answer came from, or null where the host was
    // asked by name.
    bool lookup_in(const std::string& host_dir, const std::string& component, bool long_names,
                   bool probe, std::string& host_name, dos_directory* listing,
                   const dos_directory*& read);
    // The directory part of the last absolute path resolved (up to its last
    // backslash, as written), kept while nothing it was resolved from changed:
    // the files of one directory then resolve their directory with one
    // comparison and their own names with one lookup.
    struct resolved_prefix {
        bool valid = false;
        std::string dos;
        const drive* on = nullptr;
        std::string dir;  // the host directory reached
        std::vector<std::string> long_parts;
        std::vector<std::size_t> lengths;
        dos_directory* last = nullptr;  // the listing of `dir`, when known
        // The listings its lookups read, with their changes() then, and
        // known_changes_ then.
        std::vector<std::pair<const dos_directory*, std::uint64_t>> read;
        std::uint64_t known = 0;
    };
    bool prefix_holds(const std::string& path, std::size_t cut) const;
    resolved_prefix prefix_;
    // Counts the changes to what the layer knows beyond the listings' own (names
    // found by asking the host, drives, moved directories).
    std::uint64_t known_changes_ = 0;
    const dos_entry* exact_in(const std::string& host_dir, const std::string& name);
    bool probe_exact(const std::string& host_dir, const std::string& name);
    enum class spelled { found, none, unknown };
    spelled probe_named(const std::string& host_dir, const std::string& name,
                        std::vector<named_entry>& out);
    spelled probe_spelling(const std::string& host_dir, const std::string& component,
                           bool long_names, std::string& host_name);
    bool short_name_in(const std::string& host_dir, const std::string& name, std::string& out);
    bool listed(const std::string& host_dir) const { return by_path_.count(host_dir) != 0; }

    std::vector<drive> test_drives_;
    drive c_drive_{'C', "/", true};
    // Listings by the host path they were reached by, shared between paths that
    // name the same directory (links), so that the layer's changes reach all.
    std::map<std::string, std::shared_ptr<dos_directory>> by_path_;
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<dos_directory>> by_id_;
    // Host paths of entries found by their exact name in a directory not listed
    // (a run's ancestors in a big parent), so that asking again costs no call.
    std::set<std::string> probed_;
    // By host directory and upper-case name: the spelling that names the entry
    // there, found by asking the host for each spelling.
    std::map<std::string, std::string> spelled_;
    // A directory of at most this many entries (and of a size on the host of at
    // most 64 bytes each) is listed rather than asked for each spelling of a name
    // (one read of the listing costs about as much as a few dozen lookups of a
    // name); those found bigger are kept in big_.
    static constexpr std::size_t small_listing = 256;
    std::set<std::string> big_;
    std::size_t listings_made_ = 0;
};

// `dir` + "/" + `name`, for host paths.
std::string host_child(const std::string& dir, const std::string& name);
// A name that may be created on the host from a DOS component.
bool creatable_name(const std::string& name, bool long_names);

}  // namespace talvoren::posix
