// The services that act on directory entries by path: search, full paths,
// attributes and times, delete and rename.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "fs/dos_names.h"
#include "fs/posix/file_services.h"

namespace talvoren::posix {

namespace {

constexpr unsigned optional_kinds = attr_hidden | attr_system | attr_directory;

std::string full_path(const resolved_path& where, const std::vector<std::string>& parts) {
    std::string text(1, where.on->letter);
    text += ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            text += '\\';
        }
        text += parts[i];
    }
    return text;
}

// An existing entry below a drive's root, named by its own name (never by "."
// or "..", so that no operation reaches the working directory or a parent by
// accident), on a drive with long names when `lfn`.
bool resolve_entry(dos_paths& paths, const std::string& path, bool lfn, resolved_path& where) {
    return paths.resolve(path, where) && where.exists && where.named && !where.is_root() &&
           (!lfn || where.on->long_names);
}

std::string last_name(const resolved_path& where) { return where.long_parts.back(); }

// The short name a search pattern without wildcards can only match, as DOS
// reads it: the name up to the first dot cut to 8, the extension cut to 3.
std::string pattern_short_form(const std::string& pattern) {
    std::size_t dot = pattern.find('.');
    std::string name = pattern.substr(0, dot).substr(0, 8);
    std::string ext = dot == std::string::npos ? std::string() : pattern.substr(dot + 1, 3);
    while (!ext.empty() && ext.back() == ' ') {
        ext.pop_back();
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return ext.empty() ? name : name + "." + ext;
}

// Renames `from` to `to` unless an entry named `to` exists, which the layer may
// not have seen: an existing entry is never overwritten.
bool rename_without_replacing(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;  // EEXIST among them
    }
    // The file system cannot refuse the replacement itself: check first.
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) {
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Puts the owner, group and mode of the file open on `fd` back as they were.
}  // namespace

bool dos_attributes(const std::string& host_path, const std::string& name, unsigned& out) {
    struct stat st {};
    return ::stat(host_path.c_str(), &st) == 0 && attributes_of(st, name, out);
}

bool attributes_of(const struct stat& st, const std::string& name, unsigned& out) {
    if (S_ISDIR(st.st_mode)) {
        out = attr_directory;
    } else if (S_ISREG(st.st_mode)) {
        out = attr_archive;
    } else {
        return false;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        out |= attr_read_only;
    }
    if (!name.empty() && name[0] == '.') {
        out |= attr_hidden;
    }
    return true;
}

int posix_file_services::full_form(const std::string& path, bool long_form, std::string& out) {
    // A drive alone names the current directory of that drive.
    const bool drive_alone = path.size() == 2 && path[1] == ':';
    resolved_path where;
    if (!paths_.resolve(drive_alone ? path + "." : path, where) || !where.exists ||
        !where.on->long_names) {
        return 1;
    }
    if (long_form) {
        out = full_path(where, where.long_parts);
        return 0;
    }
    std::vector<std::string> short_parts;
    if (!paths_.short_parts(where, short_parts)) {
        return 1;
    }
    out = full_path(where, short_parts);
    return 0;
}

int posix_file_services::get_short_path(const std::string& path, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return full_form(path, false, out);
}

int posix_file_services::get_long_path(const std::string& path, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return full_form(path, true, out);
}

int posix_file_services::get_final_path(const std::string& path, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    struct stat st {};
    if (!paths_.resolve(path, where) || !where.exists || !where.on->long_names ||
        ::lstat(where.host.c_str(), &st) != 0) {
        return 1;
    }
    if (!S_ISLNK(st.st_mode)) {
        out = full_path(where, where.long_parts);
        return 0;
    }
    char* real = ::realpath(where.host.c_str(), nullptr);
    if (real == nullptr) {
        return 1;
    }
    const std::string host = real;
    ::free(real);
    // The file the link leads to, below the root of the path's own drive or else
    // of drive C (the host's root), when the DOS view reaches it by that path.
    for (const drive* on : {where.on, paths_.find_drive('C')}) {
        if (on == nullptr || !on->long_names) {
            continue;
        }
        const std::string& root = on->root;
        std::string below;
        if (root == "/") {
            below = host.substr(1);
        } else if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                   host[root.size()] == '/') {
            below = host.substr(root.size() + 1);
        } else {
            continue;
        }
        std::string dos = std::string(1, on->letter) + ":\\" + below;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        resolved_path found;
        if (paths_.resolve(dos, found) && found.exists && found.host == host) {
            out = full_path(found, found.long_parts);
            return 0;
        }
    }
    return 1;
}

namespace {

// The POSIX search: the entries found by find_first, delivered one by one.
struct listed_entries : find_cursor {
    struct found {
        unsigned attributes;
        std::string short_name;
    };
    std::vector<found> pending;
    std::size_t next = 0;
};

}  // namespace

int posix_file_services::find_first(const std::string& path, unsigned mask, find_record& record) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    record = find_record{};
    auto listed = std::make_unique<listed_entries>();
    std::size_t slash = path.rfind('\\');
    std::size_t cut = slash != std::string::npos             ? slash + 1
                      : (path.size() >= 2 && path[1] == ':') ? 2
                                                             : 0;
    std::string pattern = path.substr(cut);
    resolved_path where;
    // The directory part ends in a backslash, a colon or nothing: "." names it.
    if (pattern.empty() || pattern.find('\0') != std::string::npos ||
        !paths_.resolve(path.substr(0, cut) + ".", where) || !where.exists) {
        return 1;
    }
    // A search over many entries looks at each relative to the directory, held
    // open for it; a single name is looked at by its path, found without listing
    // the directory where its spellings tell it.
    int dir_fd = -1;
    auto offer = [&](const std::string& host_name, const std::string& short_name) {
        unsigned attributes = 0;
        struct stat st {};
        if (!dos_pattern_match(pattern, short_name)) {
            return;
        }
        // The entry itself first: only a link needs a second look, at what it
        // names, and is reported as a link so that no walk follows it.
        const int at = dir_fd >= 0 ? dir_fd : AT_FDCWD;
        const std::string child = dir_fd >= 0 ? host_name : host_child(where.host, host_name);
        int got = ::fstatat(at, child.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        const bool link = got == 0 && S_ISLNK(st.st_mode);
        if (link) {
            got = ::fstatat(at, child.c_str(), &st, 0);
        }
        if (got != 0 || !attributes_of(st, host_name, attributes) ||
            (attributes & optional_kinds & ~mask) != 0) {
            return;
        }
        if (link) {
            attributes |= attr_link;
        }
        listed->pending.push_back(listed_entries::found{attributes, short_name});
    };
    if (has_wildcards(pattern)) {
        dos_directory* dir = paths_.directory_at(where.host);
        if (dir == nullptr) {
            return 1;
        }
        dir_fd = ::open(where.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const auto& item : dir->entries()) {
            offer(item.first, item.second.short_name);
        }
        if (dir_fd >= 0) {
            ::close(dir_fd);
        }
    } else {
        std::string host_name;
        std::string short_name;
        if (paths_.entry_by_short_name(where.host, pattern_short_form(pattern), host_name,
                                       short_name)) {
            offer(host_name, short_name);
        }
    }
    record.cursor = std::move(listed);
    return find_next(record);
}

// The names come from what the layer knows of the directory: no entry is
// looked at on the host.
int posix_file_services::lfn_find_names(const std::string& directory,
                                        std::vector<named_entry>& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    out.clear();
    resolved_path where;
    if (!paths_.resolve(directory + ".", where) || !where.exists || !where.on->long_names) {
        return 1;
    }
    const dos_directory* dir = paths_.directory_at(where.host);
    if (dir == nullptr || !dir->listed) {
        return 1;
    }
    out.reserve(dir->entries().size());
    for (const auto& item : dir->entries()) {
        out.push_back(named_entry{item.second.short_name, item.first});
    }
    return 0;
}

int posix_file_services::lfn_find_named(const std::string& directory, const std::string& name,
                                        std::vector<named_entry>& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    out.clear();
    resolved_path where;
    if (!paths_.resolve(directory + ".", where) || !where.exists || !where.on->long_names) {
        return 1;
    }
    return paths_.named_entries(where.host, name, out) ? 0 : 1;
}

int posix_file_services::find_next(find_record& record) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    auto* listed = dynamic_cast<listed_entries*>(record.cursor.get());
    if (listed == nullptr || listed->next >= listed->pending.size()) {
        return 1;
    }
    const listed_entries::found& entry = listed->pending[listed->next++];
    record.attributes = entry.attributes;
    record.short_name = entry.short_name;
    return 0;
}

int posix_file_services::change_attributes(const resolved_path& where, unsigned attributes) {
    struct stat st {};
    if (::stat(where.host.c_str(), &st) != 0) {
        return 1;
    }
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & attr_read_only) != 0 ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (wanted != mode && ::chmod(where.host.c_str(), wanted) != 0) {
        return 1;
    }
    return 0;
}

int posix_file_services::set_attributes(const std::string& path, unsigned attributes) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    return resolve_entry(paths_, path, false, where) ? change_attributes(where, attributes) : 1;
}

int posix_file_services::lfn_get_attributes(const std::string& path, unsigned& attributes) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    return resolve_entry(paths_, path, true, where) &&
                   dos_attributes(where.host, last_name(where), attributes)
               ? 0
               : 1;
}

int posix_file_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    return resolve_entry(paths_, path, true, where) ? change_attributes(where, attributes) : 1;
}

int posix_file_services::lfn_get_write_time(const std::string& path, file_time& time) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    struct stat st {};
    if (!resolve_entry(paths_, path, true, where) || ::stat(where.host.c_str(), &st) != 0) {
        return 1;
    }
    time = modified_time(st);
    return 0;
}

int posix_file_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    if (!resolve_entry(paths_, path, true, where) || time.nanoseconds < 0 ||
        time.nanoseconds > 999999999) {
        return 1;
    }
    timespec times[2] = {{0, UTIME_OMIT},
                         {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
    return ::utimensat(AT_FDCWD, where.host.c_str(), times, 0) == 0 ? 0 : 1;
}

int posix_file_services::make_directory(const std::string& path) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    // An entry made behind the layer's back is found by the mkdir itself.
    if (!paths_.resolve(path, where, false) || where.exists || where.host.empty() ||
        !creatable_name(where.missing, where.on->long_names)) {
        return 1;
    }
    // The permissions a new directory gets from the umask, as a shell's mkdir.
    if (::mkdir(where.host.c_str(), 0777) != 0) {
        if (errno == EEXIST) {
            paths_.note_created(where.parent_host, where.missing);
        }
        return 1;
    }
    paths_.note_created(where.parent_host, where.missing);
    return 0;
}

int posix_file_services::delete_file(const std::string& path) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    struct stat link {};
    struct stat st {};
    if (!resolve_entry(paths_, path, false, where) || ::lstat(where.host.c_str(), &link) != 0 ||
        S_ISDIR(link.st_mode)) {
        return 1;
    }
    // A read-only file is not deleted, as DOS refuses it (the host would not).
    if (::stat(where.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR) == 0) {
        return 1;
    }
    if (::unlink(where.host.c_str()) != 0) {
        return 1;
    }
    paths_.note_removed(where.parent_host, last_name(where));
    return 0;
}

int posix_file_services::rename(const std::string& old_path, const std::string& new_path) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return rename_entry(old_path, new_path, false);
}

int posix_file_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return rename_entry(old_path, new_path, true);
}

int posix_file_services::rename_entry(const std::string& old_path, const std::string& new_path,
                                      bool lfn) {
    resolved_path from;
    resolved_path to;
    if (!resolve_entry(paths_, old_path, lfn, from) || !paths_.resolve(new_path, to) || to.exists ||
        to.host.empty() || to.on != from.on) {
        return 1;
    }
    if (!rename_without_replacing(from.host, to.host)) {
        return 1;
    }
    paths_.note_removed(from.parent_host, last_name(from));
    paths_.note_created(to.parent_host, to.missing);
    paths_.note_directory_moved(from.host, to.host);
    return 0;
}

}  // namespace talvoren::posix
