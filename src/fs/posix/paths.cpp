#include "fs/posix/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <utility>

#include "base/ascii_case.h"
#include "fs/dos_names.h"
#include "fs/file_services.h"

namespace talvoren::posix {

namespace {

// The names of the directory `dir` (closed here), at most `limit` of them:
// `whole` tells whether that was every name; false when it is null.
bool read_names(DIR* dir, std::vector<std::string>& names, std::size_t limit, bool& whole) {
    whole = true;
    if (dir == nullptr) {
        return false;
    }
    while (dirent* item = ::readdir(dir)) {
        if (names.size() == limit) {
            whole = false;
            break;
        }
        names.emplace_back(item->d_name);
    }
    ::closedir(dir);
    return true;
}

bool read_names(DIR* dir, std::vector<std::string>& names) {
    bool whole = true;
    return read_names(dir, names, SIZE_MAX, whole);
}

// The names of the directory open on `fd`, read through a handle of its own so
// that `fd` keeps its state; false when it cannot be listed.
bool list_names_of(int fd, std::vector<std::string>& names) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
    }
    return read_names(dir, names);
}

void split_components(const std::string& text, char separator, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Calls `visit(spelling)` for every spelling of `name` that differs from it in
// letter case only (`name` itself among them) until it returns true; false,
// without a call, when there are more than 256 (more than eight letters).
template <class Visit>
bool for_each_spelling(const std::string& name, Visit visit) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (ascii_upper(name[i]) != ascii_lower(name[i])) {
            letters.push_back(i);
        }
    }
    if (letters.size() > 8) {
        return false;
    }
    std::string spelling = name;
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
        for (std::size_t bit = 0; bit < letters.size(); ++bit) {
            char c = name[letters[bit]];
            spelling[letters[bit]] = (mask >> bit & 1u) == 0
                                         ? c
                                         : (c == ascii_upper(c) ? ascii_lower(c) : ascii_upper(c));
        }
        if (visit(spelling)) {
            break;
        }
    }
    return true;
}

// Appends host name `name` to the host directory path `dir`.
void append_child(std::string& dir, const std::string& name) {
    if (dir != "/") {
        dir += '/';
    }
    dir += name;
}

}  // namespace

std::string host_child(const std::string& dir, const std::string& name) {
    std::string path = dir;
    append_child(path, name);
    return path;
}

bool creatable_name(const std::string& name, bool long_names) {
    // Names outside the DOS view are never made either.
    if (name.empty() || name == "." || name == ".." || holds_non_dos_char(name)) {
        return false;
    }
    return long_names || is_valid_short_name(name);
}

// The host name of the entry `component` names in `host_dir`. In a directory
// not listed, the host is asked first (probe_spelling), so that the entry of an
// exact name or of a short form that only other spellings of it can hold needs
// no other entry. A miss is checked once on the host under the exact name (when
// `probe`), so that entries made behind the layer's back by their exact name are
// still found without listing the directory again.
bool dos_paths::lookup_in(const std::string& host_dir, const std::string& component,
                          bool long_names, bool probe, std::string& host_name,
                          dos_directory* listing, const dos_directory*& read) {
    read = nullptr;
    dos_directory* dir = listing;
    if (dir == nullptr) {
        auto known = by_path_.find(host_dir);
        dir = known != by_path_.end() ? known->second.get() : nullptr;
    }
    if (dir == nullptr) {
        if (long_names && probe_exact(host_dir, component)) {
            host_name = component;
            return true;
        }
        switch (probe_spelling(host_dir, component, long_names, host_name)) {
            case spelled::found:
                return true;
            case spelled::none:
                return false;
            case spelled::unknown:
                break;
        }
        dir = directory_at(host_dir);
        if (dir == nullptr) {
            return false;
        }
    }
    read = dir;
    const dos_entry* found = dir->lookup(component, long_names);
    if (found == nullptr && probe && creatable_name(component, long_names)) {
        struct stat st {};
        if (::lstat(host_child(host_dir, component).c_str(), &st) == 0) {
            dir->add(component);
            found = dir->lookup(component, long_names);
        }
    }
    if (found == nullptr) {
        return false;
    }
    host_name = *found->host_name;
    return true;
}

// Another spelling of `component` than its own names an entry when one exists:
// of the existing spellings the first in byte order claims their common 8.3 form
// and comes first among the names equal with case ignored. Where none exists, a
// name that no alias can equal names nothing. An alias, a drive without long
// names asked for a name that is no 8.3 name, too many spellings, or a host that
// folds case (two spellings, one entry) leave it to the listing.
dos_paths::spelled dos_paths::probe_spelling(const std::string& host_dir,
                                             const std::string& component, bool long_names,
                                             std::string& host_name) {
    const std::string upper = ascii_upper(component);
    const bool short_form = is_valid_short_name(upper);
    // Only a name with a tilde can be an alias; one that is no 8.3 name is not
    // claimed by its spellings, and an alias may hold it first.
    const bool may_be_alias = component.find('~') != std::string::npos;
    if (holds_non_dos_char(component) || ((!long_names || may_be_alias) && !short_form)) {
        return spelled::unknown;
    }
    if (directory_at(host_dir, small_listing) != nullptr) {
        return spelled::unknown;  // listed now: it answers
    }
    const std::string key = host_child(host_dir, upper);
    auto known = spelled_.find(key);
    if (known != spelled_.end()) {
        host_name = known->second;
        return spelled::found;
    }
    std::string first;
    std::vector<std::pair<dev_t, ino_t>> seen;
    bool folds = false;
    const bool few = for_each_spelling(component, [&](const std::string& candidate) {
        struct stat st {};
        if (::lstat(host_child(host_dir, candidate).c_str(), &st) != 0) {
            return false;
        }
        const auto id = std::make_pair(st.st_dev, st.st_ino);
        folds = std::find(seen.begin(), seen.end(), id) != seen.end();
        seen.push_back(id);
        if (first.empty() || candidate < first) {
            first = candidate;
        }
        return folds;
    });
    if (!few || folds) {
        return spelled::unknown;
    }
    if (first.empty()) {
        return may_be_alias ? spelled::unknown : spelled::none;
    }
    spelled_.emplace(key, first);
    host_name = std::move(first);
    return spelled::found;
}

bool dos_paths::named_entries(const std::string& host_dir, const std::string& name,
                              std::vector<named_entry>& out) {
    out.clear();
    if (!listed(host_dir) && probe_named(host_dir, name, out) == spelled::found) {
        return true;
    }
    const dos_directory* dir = directory_at(host_dir);
    if (dir == nullptr || !dir->listed) {
        return false;
    }
    for (const dos_item* item : dir->named(name)) {
        out.push_back(named_entry{item->second.short_name, item->first});
    }
    return true;
}

// The entries `name` selects in a directory not listed, from the spellings of
// `name` that exist. An entry's long name is one of them; its short name is its
// own upper-case form or an alias, which holds a tilde, so a name without one
// selects no other entry. A single spelling whose upper-case form is an 8.3
// name holds that form as its short name (no other entry shares it); two or
// more, or one that takes an alias, get short names that depend on the other
// entries, and the listing answers (`unknown`), as it does for a name ending in
// a dot, a small directory, too many spellings and a host that folds case.
dos_paths::spelled dos_paths::probe_named(const std::string& host_dir, const std::string& name,
                                          std::vector<named_entry>& out) {
    if (!creatable_name(name, true) || name.back() == '.' || name.find('~') != std::string::npos ||
        directory_at(host_dir, small_listing) != nullptr) {
        return spelled::unknown;
    }
    std::string found;
    bool several = false;  // two entries, or one of two spellings on a host that folds case
    const bool few = for_each_spelling(name, [&](const std::string& candidate) {
        struct stat st {};
        if (::lstat(host_child(host_dir, candidate).c_str(), &st) != 0) {
            return false;
        }
        several = !found.empty();
        found = candidate;
        return several;
    });
    const std::string upper = ascii_upper(name);
    if (!few || several || (!found.empty() && !is_valid_short_name(upper))) {
        return spelled::unknown;
    }
    // The listing fails for a directory that cannot be read: so does this.
    const int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return spelled::unknown;
    }
    ::close(fd);
    if (!found.empty()) {
        out.push_back(named_entry{upper, std::move(found)});
    }
    return spelled::found;
}

bool dos_paths::entry_by_short_name(const std::string& host_dir, const std::string& short_form,
                                    std::string& host_name, std::string& short_name) {
    if (!listed(host_dir)) {
        switch (probe_spelling(host_dir, short_form, false, host_name)) {
            case spelled::found:
                short_name = ascii_upper(short_form);
                return true;
            case spelled::none:
                return false;
            case spelled::unknown:
                break;
        }
    }
    const dos_directory* dir = directory_at(host_dir);
    const dos_entry* entry = dir == nullptr ? nullptr : dir->lookup(short_form, false);
    if (entry == nullptr) {
        return false;
    }
    host_name = *entry->host_name;
    short_name = entry->short_name;
    return true;
}

// Whether `host_dir` holds an entry of exactly the name `name`, asked of the host
// without listing. A host that folds letter case answers for any spelling and
// cannot tell the entry's own: there the directory is listed instead.
bool dos_paths::probe_exact(const std::string& host_dir, const std::string& name) {
    if (!creatable_name(name, true)) {
        return false;
    }
    const std::string path = host_child(host_dir, name);
    if (probed_.count(path) != 0) {
        return true;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    std::string flipped = name;
    bool letters = false;
    for (char& c : flipped) {
        char upper = ascii_upper(c);
        char lower = ascii_lower(c);
        if (upper != lower) {
            c = c == upper ? lower : upper;
            letters = true;
        }
    }
    struct stat other {};
    if (letters && ::lstat(host_child(host_dir, flipped).c_str(), &other) == 0 &&
        other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
        return false;
    }
    probed_.insert(path);
    return true;
}

// The short name of entry `name` of `host_dir`. A valid 8.3 name keeps its
// upper-case form unless another spelling of it that comes first in byte order
// exists (the first claims it); those few spellings are asked of the host, so
// that a big parent is not listed for a short ancestor name. Any other name's
// alias depends on its neighbours: the directory is listed.
bool dos_paths::short_name_in(const std::string& host_dir, const std::string& name,
                              std::string& out) {
    if (!listed(host_dir) && probe_exact(host_dir, name) &&
        directory_at(host_dir, small_listing) == nullptr) {
        const std::string upper = ascii_upper(name);
        bool claimed = false;
        if (is_valid_short_name(upper) &&
            for_each_spelling(name,
                              [&](const std::string& spelling) {
                                  struct stat st {};
                                  claimed =
                                      spelling < name &&
                                      ::lstat(host_child(host_dir, spelling).c_str(), &st) == 0;
                                  return claimed;
                              }) &&
            !claimed) {
            out = upper;
            return true;
        }
    }
    const dos_entry* entry = exact_in(host_dir, name);
    if (entry == nullptr) {
        return false;
    }
    out = entry->short_name;
    return true;
}

bool dos_paths::short_parts(const resolved_path& where, std::vector<std::string>& out) {
    out.clear();
    if (where.on == nullptr) {
        return false;
    }
    std::string dir = where.on->root;
    for (const std::string& name : where.long_parts) {
        std::string short_name;
        if (!short_name_in(dir, name, short_name)) {
            return false;
        }
        out.push_back(std::move(short_name));
        append_child(dir, name);
    }
    return true;
}

// The entry of host name `name` in `host_dir`, checked on the host on a miss.
const dos_entry* dos_paths::exact_in(const std::string& host_dir, const std::string& name) {
    dos_directory* dir = directory_at(host_dir);
    if (dir == nullptr) {
        return nullptr;
    }
    if (const dos_entry* found = dir->find_exact(name)) {
        return found;
    }
    struct stat st {};
    if (!creatable_name(name, true) || ::lstat(host_child(host_dir, name).c_str(), &st) != 0) {
        return nullptr;
    }
    return dir->add(name);
}

const drive* dos_paths::find_drive(char letter) const {
    char upper = ascii_upper(letter);
    for (const drive& d : test_drives_) {
        if (d.letter == upper) {
            return &d;
        }
    }
    return upper == 'C' ? &c_drive_ : nullptr;
}

const drive* dos_paths::drive_of(const std::string& path) const {
    if (path.size() >= 2 && path[1] == ':') {
        return find_drive(path[0]);
    }
    return find_drive('C');
}

dos_directory* dos_paths::directory_at(const std::string& host_dir, std::size_t limit) {
    auto known = by_path_.find(host_dir);
    if (known != by_path_.end()) {
        return known->second.get();
    }
    if (limit != SIZE_MAX && big_.count(host_dir) != 0) {
        return nullptr;
    }
    struct stat st {};
    if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    auto id = std::make_pair(st.st_dev, st.st_ino);
    auto same = by_id_.find(id);
    if (same != by_id_.end()) {
        by_path_.emplace(host_dir, same->second);
        return same->second.get();
    }
    // The size a host gives a directory grows with its entries: a big one is
    // known without reading any of it.
    if (limit != SIZE_MAX && st.st_size > static_cast<off_t>(limit * 64)) {
        big_.insert(host_dir);
        return nullptr;
    }
    std::vector<std::string> names;
    bool whole = true;
    const bool readable = read_names(::opendir(host_dir.c_str()), names, limit, whole);
    if (!whole) {
        big_.insert(host_dir);
        return nullptr;
    }
    auto dir = std::make_shared<dos_directory>();
    dir->listed = readable;
    dir->assign(std::move(names));
    ++listings_made_;
    by_id_.emplace(id, dir);
    by_path_.emplace(host_dir, dir);
    return dir.get();
}

std::shared_ptr<dos_directory> dos_paths::directory_of_handle(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    auto id = std::make_pair(st.st_dev, st.st_ino);
    auto same = by_id_.find(id);
    if (same != by_id_.end()) {
        return same->second;
    }
    auto dir = std::make_shared<dos_directory>();
    std::vector<std::string> names;
    dir->listed = list_names_of(fd, names);
    dir->assign(std::move(names));
    ++listings_made_;
    by_id_.emplace(id, dir);
    return dir;
}

void dos_paths::note_created(const std::string& parent_host, const std::string& name) {
    if (spelled_.erase(host_child(parent_host, ascii_upper(name))) != 0) {
        ++known_changes_;
    }
    if (dos_directory* dir = directory_at(parent_host)) {
        dir->add(name);
    }
}

void dos_paths::note_removed(const std::string& parent_host, const std::string& name) {
    if (probed_.erase(host_child(parent_host, name)) +
            spelled_.erase(host_child(parent_host, ascii_upper(name))) !=
        0) {
        ++known_changes_;
    }
    auto known = by_path_.find(parent_host);
    if (known != by_path_.end()) {
        known->second->remove(name);
    }
}

void dos_paths::note_directory_moved(const std::string& old_host, const std::string& new_host) {
    ++known_changes_;
    // The listings reached by the old path and by paths below it; in byte order
    // those below it stand together behind old_host + "/".
    std::vector<std::pair<std::string, std::shared_ptr<dos_directory>>> moved;
    auto same = by_path_.find(old_host);
    if (same != by_path_.end()) {
        moved.emplace_back(new_host, same->second);
        by_path_.erase(same);
    }
    std::string below = old_host + "/";
    auto it = by_path_.lower_bound(below);
    while (it != by_path_.end() && it->first.compare(0, below.size(), below) == 0) {
        moved.emplace_back(new_host + it->first.substr(old_host.size()), it->second);
        it = by_path_.erase(it);
    }
    for (auto& item : moved) {
        by_path_[item.first] = item.second;
    }
    // Entries found by name at the old path or below it are at the new one now.
    std::vector<std::string> renamed;
    for (auto at = probed_.lower_bound(old_host);
         at != probed_.end() && at->compare(0, old_host.size(), old_host) == 0;) {
        if (at->size() == old_host.size() || (*at)[old_host.size()] == '/') {
            renamed.push_back(new_host + at->substr(old_host.size()));
            at = probed_.erase(at);
        } else {
            ++at;
        }
    }
    probed_.insert(renamed.begin(), renamed.end());
    std::vector<std::pair<std::string, std::string>> respelled;
    for (auto at = spelled_.lower_bound(old_host);
         at != spelled_.end() && at->first.compare(0, old_host.size(), old_host) == 0;) {
        if ((at->first)[old_host.size()] == '/') {
            respelled.emplace_back(new_host + at->first.substr(old_host.size()), at->second);
            at = spelled_.erase(at);
        } else {
            ++at;
        }
    }
    spelled_.insert(respelled.begin(), respelled.end());
}

bool dos_paths::current_parts(const drive& on, resolved_path& out) {
    out = resolved_path{};
    out.on = &on;
    std::string cwd;
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            cwd = buffer.data();
            break;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string relative;
    if (on.root == "/") {
        relative = cwd.substr(1);
    } else if (cwd.compare(0, on.root.size() + 1, on.root + "/") == 0) {
        relative = cwd.substr(on.root.size() + 1);
    }
    // Otherwise the working directory lies outside this drive: its root stands for it.
    std::vector<std::string> names;
    if (!relative.empty()) {
        split_components(relative, '/', names);
    }
    std::string dir = on.root;
    for (const std::string& name : names) {
        if (name.empty()) {
            continue;
        }
        if (!listed(dir) && probe_exact(dir, name)) {
            // Known by its name: the directory's other entries are not needed.
        } else if (exact_in(dir, name) == nullptr) {
            return false;
        }
        out.long_parts.push_back(name);
        dir = host_child(dir, name);
    }
    out.exists = true;
    out.host = dir;
    return true;
}

bool dos_paths::resolve(const std::string& path, resolved_path& out, bool probe_last) {
    out = resolved_path{};
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    const drive* on = drive_of(path);
    if (on == nullptr) {
        return false;
    }
    std::size_t begin = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    if (begin == path.size()) {
        return false;  // a drive alone names no entry ("C:." is its current directory)
    }
    out.long_parts.reserve(8);
    // The host directory reached so far, and its length before each component
    // was added, so that ".." only cuts it back.
    std::string dir = on->root;
    dir.reserve(on->root.size() + path.size() + 64);
    std::vector<std::size_t> lengths;
    lengths.reserve(8);
    // An absolute path whose last component follows a backslash may take its
    // directory from the last one resolved, or leave its own for the next.
    const std::size_t cut = path.rfind('\\');
    const bool absolute = path[begin] == '\\';
    const bool by_prefix = absolute && cut != std::string::npos && cut + 1 < path.size();
    std::size_t first = begin;
    std::vector<std::pair<const dos_directory*, std::uint64_t>> read;
    const dos_directory* read_now = nullptr;
    const bool from_prefix = by_prefix && prefix_holds(path, cut);
    if (from_prefix) {
        out.on = prefix_.on;
        dir = prefix_.dir;
        lengths = prefix_.lengths;
        out.long_parts = prefix_.long_parts;
        first = cut + 1;
    } else if (absolute) {
        out.on = on;
    } else {
        if (!current_parts(*on, out)) {
            return false;
        }
        for (const std::string& name : out.long_parts) {
            lengths.push_back(dir.size());
            append_child(dir, name);
        }
    }
    bool named = false;
    std::string token;
    std::string host_name;
    for (std::size_t start = first; start <= path.size();) {
        if (by_prefix && !from_prefix && start == cut + 1) {
            // The directory part stands resolved: kept for the next path.
            prefix_.valid = true;
            prefix_.dos.assign(path, 0, cut + 1);
            prefix_.on = on;
            prefix_.dir = dir;
            prefix_.long_parts = out.long_parts;
            prefix_.lengths = lengths;
            auto known = by_path_.find(dir);
            prefix_.last = known != by_path_.end() ? known->second.get() : nullptr;
            for (auto& listing : read) {
                listing.second = listing.first->changes();
            }
            prefix_.read = std::move(read);
            prefix_.known = known_changes_;
        }
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        bool last = end == path.size();
        token.assign(path, start, end - start);
        start = end + 1;
        if (token.empty()) {
            continue;
        }
        bool dot = token[0] == '.' && token.size() == 1;
        bool dot_dot = token[0] == '.' && token.size() == 2 && token[1] == '.';
        named = !dot && !dot_dot;
        if (dot) {
            continue;
        }
        if (dot_dot) {
            if (!lengths.empty()) {
                dir.resize(lengths.back());
                lengths.pop_back();
                out.long_parts.pop_back();
            }
            continue;
        }
        // In the kept directory its listing is at hand.
        dos_directory* in = from_prefix ? prefix_.last : nullptr;
        if (!lookup_in(dir, token, on->long_names, probe_last || !last, host_name, in, read_now)) {
            if (!last) {
                return false;
            }
            out.missing = token;
            out.host = creatable_name(token, on->long_names) ? host_child(dir, token) : "";
            out.parent_host = std::move(dir);
            out.exists = false;
            out.named = true;
            return true;
        }
        if (read_now != nullptr && !last) {
            read.emplace_back(read_now, 0);
        }
        lengths.push_back(dir.size());
        append_child(dir, host_name);
        out.long_parts.push_back(std::move(host_name));
    }
    out.exists = true;
    out.named = named;
    // A trailing backslash asks for a directory.
    struct stat st {};
    if (path.back() == '\\' && !out.long_parts.empty() &&
        (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        return false;
    }
    out.parent_host = lengths.empty() ? dir : dir.substr(0, lengths.back());
    out.host = std::move(dir);
    return true;
}

// Whether the directory part of `path` (up to its last backslash at `cut`) is
// the kept one and nothing its lookups read has changed since.
bool dos_paths::prefix_holds(const std::string& path, std::size_t cut) const {
    if (!prefix_.valid || prefix_.known != known_changes_ || prefix_.dos.size() != cut + 1 ||
        path.compare(0, cut + 1, prefix_.dos) != 0) {
        return false;
    }
    for (const auto& listing : prefix_.read) {
        if (listing.first->changes() != listing.second) {
            return false;
        }
    }
    return true;
}

void dos_paths::add_drive(char letter, const std::string& host_root, bool long_names) {
    drive d;
    d.letter = ascii_upper(letter);
    d.root = host_root;
    while (d.root.size() > 1 && d.root.back() == '/') {
        d.root.pop_back();
    }
    if (d.root.empty()) {
        d.root = "/";
    }
    d.long_names = long_names;
    ++known_changes_;
    for (drive& known : test_drives_) {
        if (known.letter == d.letter) {
            known = d;
            return;
        }
    }
    test_drives_.push_back(d);
}

void dos_paths::forget_all() {
    ++known_changes_;
    prefix_ = resolved_prefix{};
    test_drives_.clear();
    by_path_.clear();
    by_id_.clear();
    probed_.clear();
    spelled_.clear();
    big_.clear();
}

}  // namespace talvoren::posix
