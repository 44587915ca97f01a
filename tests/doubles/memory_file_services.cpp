/*
 * Plays a DOS file system with drives, long and short names, sharing rules and file times, wholly
 * in memory. Each drive owns a tree of nodes; resolve() turns a path into a place in that tree,
 * and the path operations check that place before they act on it. An open adds an entry to
 * handles_ that points at its node, and the handle operations reach the file through
 * handle_state(). Setup calls such as write_file() go through made() instead, which creates what
 * is absent and skips the checks the services make. Service calls answer with error values, while
 * report_failure() is kept for misuse by a test or by the code under test.
 */
#include "doubles/memory_file_services.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_case.h"
#include "doubles/failure_report.h"
#include "fs/dos_names.h"

namespace talvoren::test {

// One file or directory. The parent's map owns it, while open_state::file, drive::current and the
// children's parent fields are plain pointers to it. A node therefore keeps its address when it is
// renamed, and one that leaves the tree with handles open must either move to removed_ or have
// those handles pointed elsewhere.
struct memory_file_services::node {
    std::string name;
    std::string short_name;
    bool directory = false;
    bool read_only = false;
    bool link = false;
    std::string bytes;
    file_time time;
    std::int64_t changes = 0;  // counts every change, for the stamp's change time
    // Null marks a drive's root: upward walks stop there, and resolve_entry() refuses such a node.
    node* parent = nullptr;
    std::map<std::string, std::unique_ptr<node>> children;  // by name, in byte order
    // Handles open on this file: open_file() adds one, close() takes one off, and replace_file()
    // adds those of the file it replaces. A wrong count would let delete_file() destroy a node
    // that a handle still uses.
    int openers = 0;

    // The child that DOS component `component` names: with long names the exact
    // name, the short name, or the first name equal with case ignored; without,
    // the short name only.
    node* lookup(const std::string& component, bool long_names) {
        if (long_names) {
            auto exact = children.find(component);
            if (exact != children.end()) {
                return exact->second.get();
            }
        }
        for (auto& child : children) {
            if (equal_ignoring_ascii_case(child.second->short_name, component)) {
                return child.second.get();
            }
        }
        if (long_names) {
            for (auto& child : children) {
                if (equal_ignoring_ascii_case(child.first, component)) {
                    return child.second.get();
                }
            }
        }
        return nullptr;
    }

    bool short_name_taken(const std::string& candidate) const {
        for (const auto& child : children) {
            if (child.second->short_name == candidate) {
                return true;
            }
        }
        return false;
    }

    // The short name of a new child: its name in upper case when that is a free
    // 8.3 name, else the first free alias BASE~N.EXT.
    std::string short_name_for(const std::string& child_name) const {
        const std::string upper = ascii_upper(child_name);
        if (is_valid_short_name(upper) && !short_name_taken(upper)) {
            return upper;
        }
        const std::size_t dot = upper.rfind('.');
        auto clean = [](const std::string& text, std::size_t limit) {
            std::string out;
            for (char c : text) {
                if (out.size() < limit && c != ' ' && c != '.') {
                    out += is_short_name_char(c) ? c : '_';
                }
            }
            return out;
        };
        // A leading dot starts no extension: when ".profile" needs an alias, its base is PROFIL
        // and the result PROFIL~1.
        const std::string base =
            clean(dot == std::string::npos || dot == 0 ? upper : upper.substr(0, dot), 6);
        const std::string ext =
            dot == std::string::npos || dot == 0 ? "" : clean(upper.substr(dot + 1), 3);
        // The base gives way to a longer number so that both fit in 8 characters. "Long Name.c"
        // has base LONGNA and extension C, which gives LONGNA~1.C first and, once nine are taken,
        // LONGN~10.C.
        for (unsigned n = 1;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) {
                alias += "." + ext;
            }
            if (!short_name_taken(alias)) {
                return alias;
            }
        }
    }

    // Does no checking of its own. The caller must know that no child has this name, because
    // storing under a used key would destroy the node already there.
    node& add(const std::string& child_name, bool is_directory) {
        auto child = std::make_unique<node>();
        child->name = child_name;
        child->short_name = short_name_for(child_name);
        child->directory = is_directory;
        child->parent = this;
        node& added = *child;
        children[child_name] = std::move(child);
        return added;
    }

    // Only the read-only and link bits come from stored flags; the others follow from the kind of
    // node and its name, so a name such as ".cfg" is hidden for as long as it starts with a dot.
    unsigned attributes() const {
        unsigned bits = directory ? attr_directory : attr_archive;
        if (read_only) {
            bits |= attr_read_only;
        }
        if (link) {
            bits |= attr_link;
        }
        if (!name.empty() && name[0] == '.') {
            bits |= attr_hidden;
        }
        return bits;
    }
};

// Must stay at one address, since current starts out pointing at the root inside the same object;
// that is why drives_ holds drives by pointer.
struct memory_file_services::drive {
    char letter = 'C';
    bool long_names = true;
    node root;
    node* current = &root;
};

struct memory_file_services::open_state {
    node* file = nullptr;
    bool reads = false;
    bool writes = false;
    bool deny_read = false;
    bool deny_write = false;
    std::int64_t position = 0;
    bool time_set = false;
    file_time time;
};

// A path taken apart: its drive, the directory holding its final component, and
// the entry that component names (null when it names nothing yet).
struct memory_file_services::place {
    drive* on = nullptr;
    node* parent = nullptr;
    node* entry = nullptr;
    std::string last;    // the final component as written
    bool named = false;  // the path ends in a name, not in "." or ".." or a root
};

namespace {

// The search of this implementation: what find_first found, delivered in turn.
struct listed : find_cursor {
    // Attributes and short names copied when the search starts, so files removed or renamed while
    // it runs do not disturb it.
    std::vector<std::pair<unsigned, std::string>> found;
    std::size_t next = 0;
};

// Whether an entry `name` may be made: as on the hosts, never one no DOS long
// name can hold, nor one longer than a host's longest (255), nor, without long
// names, one that is no 8.3 name.
bool creatable(const std::string& name, bool long_names) {
    constexpr std::size_t longest_name = 255;
    if (name.size() > longest_name || holds_non_dos_char(name)) {
        return false;
    }
    return long_names || is_valid_short_name(name);
}

// Flags an open may carry, 0x0070 being the bits that hold the sharing mode. open_no_inherit,
// open_binary, open_no_follow and open_private are accepted but change nothing here.
constexpr int known_flags = open_read | open_write | open_read_write | 0x0070 | open_no_inherit |
                            open_create | open_truncate | open_append | open_binary |
                            open_no_follow | open_private | open_temporary;

}  // namespace

memory_file_services::memory_file_services() { add_drive('C', true); }

// Defined here because destroying the owned nodes, drives and open states needs their complete
// types.
memory_file_services::~memory_file_services() = default;

// For a drive that exists already only the long-name setting changes; its files and current
// directory stay.
void memory_file_services::add_drive(char letter, bool long_names) {
    auto& slot = drives_[ascii_upper(letter)];
    if (!slot) {
        slot = std::make_unique<drive>();
        slot->letter = ascii_upper(letter);
        slot->root.directory = true;
    }
    slot->long_names = long_names;
}

// Sets rest to the index after "X:", or to 0 for a path without a drive, which is taken to be on
// C. The letter's case does not matter.
memory_file_services::drive* memory_file_services::drive_of(const std::string& path,
                                                            std::size_t& rest) {
    char letter = 'C';
    rest = 0;
    if (path.size() >= 2 && path[1] == ':') {
        letter = ascii_upper(path[0]);
        rest = 2;
    }
    auto it = drives_.find(letter);
    return it == drives_.end() ? nullptr : it->second.get();
}

// Walks the path from the root or the drive's current directory. A missing final component still
// succeeds, with a null entry and the parent filled in, so that callers can create it; a missing
// directory on the way fails. "C:\SRC\" gives SRC itself with named true, while "C:\SRC\." gives
// the same node with named false.
bool memory_file_services::resolve(const std::string& path, place& out) {
    out = place();
    std::size_t at = 0;
    out.on = drive_of(path, at);
    // A bare "C:" names nothing and is refused; callers that mean the current directory add a "."
    // to it.
    if (out.on == nullptr || path.find('\0') != std::string::npos || at == path.size()) {
        return false;
    }
    node* dir = path[at] == '\\' ? &out.on->root : out.on->current;
    bool named = false;
    while (at <= path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(at, end - at);
        const bool last = end == path.size();
        at = end + 1;
        if (component.empty()) {
            continue;
        }
        if (component == "." || component == "..") {
            // At the root ".." stays where it is.
            if (component == ".." && dir->parent != nullptr) {
                dir = dir->parent;
            }
            named = false;
            continue;
        }
        node* found = dir->lookup(component, out.on->long_names);
        if (last) {
            out.parent = dir;
            out.entry = found;
            out.last = component;
            out.named = true;
            return true;
        }
        if (found == nullptr || !found->directory) {
            return false;
        }
        dir = found;
        named = true;
    }
    // The path ends in a separator, "." or "..": it names the directory reached.
    out.parent = dir->parent;
    out.entry = dir;
    out.last = dir->name;
    out.named = named;
    return true;
}

// For operations on an existing entry: refuses roots, paths ending in "." or "..", and, with lfn,
// drives without long names.
bool memory_file_services::resolve_entry(const std::string& path, bool lfn, place& out) {
    return resolve(path, out) && out.entry != nullptr && out.named &&
           out.entry->parent != nullptr && (!lfn || out.on->long_names);
}

// Collects the nodes from the entry up to the root, then writes them in reverse. The source of the
// fixtures gives "C:\SRC\LONGNA~1.C" in short form and "C:\SRC\Long Name.c" in long form; a root
// gives "C:\".
std::string memory_file_services::full_path(const place& where, bool long_form) const {
    std::vector<const node*> chain;
    for (const node* n = where.entry; n != nullptr && n->parent != nullptr; n = n->parent) {
        chain.push_back(n);
    }
    std::string text(1, where.on->letter);
    text += ":\\";
    for (std::size_t i = chain.size(); i-- > 0;) {
        text += long_form ? chain[i]->name : chain[i]->short_name;
        if (i != 0) {
            text += '\\';
        }
    }
    return text;
}

// Returns the node at the path, adding each missing component as a directory, except that a
// missing last one becomes a file unless directory is set. What exists is returned as it is,
// whatever its kind. Lookup uses long names even on a drive without them.
memory_file_services::node& memory_file_services::made(const std::string& path, bool directory) {
    std::size_t at = 0;
    drive* on = drive_of(path, at);
    if (on == nullptr) {
        report_failure("memory_file_services: no drive for " + path);
        // The constructor adds C, so a drive can be absent only when the path names one, and
        // path[0] is then its letter.
        add_drive(path[0], true);
        on = drive_of(path, at);
    }
    node* dir = (at < path.size() && path[at] == '\\') ? &on->root : on->current;
    while (at < path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(at, end - at);
        const bool last = end == path.size();
        at = end + 1;
        if (component.empty()) {
            continue;
        }
        node* found = dir->lookup(component, true);
        if (found == nullptr) {
            found = &dir->add(component, directory || !last);
        }
        dir = found;
    }
    return *dir;
}

// Goes round handles, sharing and the read-only attribute, and leaves the file's time as it was;
// only the bytes and the change count move.
void memory_file_services::write_file(const std::string& path, const std::string& bytes) {
    node& file = made(path, false);
    file.bytes = bytes;
    ++file.changes;
}

void memory_file_services::make_dir(const std::string& path) { made(path, true); }

// Sets a flag that attributes() reports as attr_link. Neither resolve() nor open_file() looks at
// it, so the entry otherwise behaves as before.
void memory_file_services::mark_link(const std::string& path) {
    place where;
    if (!resolve(path, where) || where.entry == nullptr) {
        report_failure("memory_file_services: no entry " + path);
        return;
    }
    where.entry->link = true;
}

bool memory_file_services::is_directory(const std::string& path) {
    place where;
    return resolve(path, where) && where.entry != nullptr && where.entry->directory;
}

// The service's own way to make a directory, stricter than make_dir(): the parent must exist, the
// name must be free and creatable, and the new directory gets a time from the clock.
int memory_file_services::make_directory(const std::string& path) {
    place where;
    if (!resolve(path, where) || !where.named || where.entry != nullptr ||
        !creatable(where.last, where.on->long_names)) {
        return 1;
    }
    node& dir = where.parent->add(where.last, true);
    // The clock is a counter that moves on with each stamp, so later changes get later times and
    // no test depends on the real time.
    dir.time = file_time{clock_++, 0};
    return 0;
}

std::string memory_file_services::read_file(const std::string& path) {
    place where;
    if (!resolve(path, where) || where.entry == nullptr || where.entry->directory) {
        report_failure("memory_file_services: no file " + path);
        return std::string();
    }
    return where.entry->bytes;
}

bool memory_file_services::exists(const std::string& path) {
    place where;
    return resolve(path, where) && where.entry != nullptr;
}

bool memory_file_services::is_read_only(const std::string& path) {
    place where;
    return resolve(path, where) && where.entry != nullptr && where.entry->read_only;
}

void memory_file_services::set_current_directory(const std::string& path) {
    node& dir = made(path, true);
    std::size_t at = 0;
    // made() has to run first, as it adds a drive that is absent; without that drive_of() could
    // return null here.
    drive_of(path, at)->current = &dir;
}

bool memory_file_services::lfn_on_drive_letter(char letter) {
    auto it = drives_.find(ascii_upper(letter));
    return it != drives_.end() && it->second->long_names;
}

int memory_file_services::get_short_path(const std::string& path, std::string& out) {
    place where;
    const bool drive_alone = path.size() == 2 && path[1] == ':';
    // "C:" becomes "C:.", which resolves to the current directory of the drive.
    if (!resolve(drive_alone ? path + "." : path, where) || where.entry == nullptr ||
        !where.on->long_names) {
        return 1;
    }
    out = full_path(where, false);
    return 0;
}

int memory_file_services::get_long_path(const std::string& path, std::string& out) {
    place where;
    const bool drive_alone = path.size() == 2 && path[1] == ':';
    if (!resolve(drive_alone ? path + "." : path, where) || where.entry == nullptr ||
        !where.on->long_names) {
        return 1;
    }
    out = full_path(where, true);
    return 0;
}

// Counts from A as 0, so 2 is C. The drive_number parameters below count from A as 1, with 0 for
// the current drive, which makes C number 3 there.
int memory_file_services::current_drive() { return 2; }

int memory_file_services::current_directory(int drive_number, std::string& out) {
    const std::string path = drive_number == 0
                                 ? "C:."
                                 : std::string(1, static_cast<char>('A' + drive_number - 1)) + ":.";
    place where;
    if (drive_number < 0 || drive_number > 26 || !resolve(path, where)) {
        return 1;
    }
    const std::string full = full_path(where, false);
    // Drops the leading "C:\", so C:\SRC gives "SRC" and the root gives an empty string.
    out = full.substr(3);
    return 0;
}

int memory_file_services::lfn_get_current_dir(int drive_number, std::string& out) {
    const std::string path = drive_number == 0
                                 ? "C:."
                                 : std::string(1, static_cast<char>('A' + drive_number - 1)) + ":.";
    place where;
    if (drive_number < 0 || drive_number > 26 || !resolve(path, where) || !where.on->long_names) {
        return 1;
    }
    out = full_path(where, true).substr(3);
    return 0;
}

// Splits the path after its last backslash, or after the drive, and matches the rest against short
// names. "C:\SRC\*.C" searches "C:\SRC\." for "*.C", and the added "." also makes "C:*.C" and
// "*.C" search the current directory. All matches are gathered at once, in the byte order of the
// long names.
int memory_file_services::find_first(const std::string& path, unsigned mask, find_record& record) {
    record = find_record();
    const std::size_t slash = path.rfind('\\');
    const std::size_t cut = slash != std::string::npos             ? slash + 1
                            : (path.size() >= 2 && path[1] == ':') ? 2
                                                                   : 0;
    const std::string pattern = path.substr(cut);
    place where;
    if (pattern.empty() || !resolve(path.substr(0, cut) + ".", where) || where.entry == nullptr ||
        !where.entry->directory) {
        return 1;
    }
    auto search = std::make_unique<listed>();
    const unsigned optional = attr_hidden | attr_system | attr_directory;
    for (const auto& child : where.entry->children) {
        const unsigned bits = child.second->attributes();
        // Hidden, system and directory entries appear only when the mask asks for them; read-only,
        // archive and link bits never keep an entry out. With a mask of attr_archive alone, ".cfg"
        // is left out for its hidden bit.
        if (dos_pattern_match(pattern, child.second->short_name) &&
            (bits & optional & ~mask) == 0) {
            search->found.emplace_back(bits, child.second->short_name);
        }
    }
    record.cursor = std::move(search);
    // Delivers the first match through the same path as later ones, so a search that finds nothing
    // returns 1 here.
    return find_next(record);
}

int memory_file_services::find_next(find_record& record) {
    // A record without a cursor, or with one of another kind, gives null and so counts as a
    // finished search.
    auto* search = dynamic_cast<listed*>(record.cursor.get());
    if (search == nullptr || search->next >= search->found.size()) {
        return 1;
    }
    record.attributes = search->found[search->next].first;
    record.short_name = search->found[search->next].second;
    ++search->next;
    return 0;
}

int memory_file_services::open(const std::string& path, int flags, int permission) {
    // Logged before the attempt, so opens that are refused appear in the list too.
    opened.push_back("open " + path + " " + std::to_string(flags) + " " +
                     std::to_string(permission));
    return open_file(path, flags, (permission & permit_write) == 0, false);
}

int memory_file_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    opened.push_back("lfn_open " + path + " " + std::to_string(flags) + " " +
                     std::to_string(attributes));
    return open_file(path, flags, (attributes & attr_read_only) != 0, true);
}

// Serves both kinds of open. The checks run in order: flags, path, access, then sharing for an
// existing file or the name for a new one. The handle is registered only after all of them, so a
// refused open leaves no handle behind.
int memory_file_services::open_file(const std::string& path, int flags, bool read_only_when_created,
                                    bool lfn) {
    if ((flags & ~known_flags) != 0) {
        report_failure("memory_file_services: open flags " + std::to_string(flags) + " not served");
        return -1;
    }
    place where;
    if (!resolve(path, where) || !where.named || (lfn && !where.on->long_names)) {
        return -1;
    }
    auto state = std::make_unique<open_state>();
    state->writes = (flags & (open_write | open_read_write)) != 0;
    // Reading is allowed unless the open is for writing only, so open_read and open_read_write
    // both pass.
    state->reads = (flags & open_write) == 0;
    const int sharing = flags & 0x70;
    state->deny_write = sharing == share_deny_write || sharing == share_deny_all;
    state->deny_read = sharing == share_deny_read || sharing == share_deny_all;
    if ((flags & open_truncate) != 0 && !state->writes) {
        return -1;
    }
    node* file = where.entry;
    // The tool's temporary file is never written into as found: an unused plain
    // file there is removed and made anew.
    if (file != nullptr && (flags & open_temporary) != 0) {
        if (file->directory || file->read_only || file->openers > 0) {
            return -1;
        }
        where.parent->children.erase(file->name);
        file = nullptr;
    }
    if (file != nullptr) {
        if (file->directory || (state->writes && file->read_only)) {
            return -1;
        }
        // Every handle open on the file must allow this open, and this open must
        // allow each of them.
        for (const auto& other : handles_) {
            // Both directions count: a handle opened with share_deny_write refuses a later writer,
            // and a later open with share_deny_write is itself refused while a writer is open.
            const open_state& o = *other.second;
            if (o.file == file &&
                ((o.deny_write && state->writes) || (o.deny_read && state->reads) ||
                 (state->deny_write && o.writes) || (state->deny_read && o.reads))) {
                return -1;
            }
        }
        // Comes after the sharing test so that a refused open does not empty the file.
        if ((flags & open_truncate) != 0) {
            file->bytes.clear();
            ++file->changes;
        }
    } else {
        if ((flags & open_create) == 0 || !creatable(where.last, where.on->long_names)) {
            return -1;
        }
        file = &where.parent->add(where.last, false);
        // Holds for later opens only: the handle being made here can still write to the new
        // read-only file.
        file->read_only = read_only_when_created;
        file->time = file_time{clock_++, 0};
    }
    state->file = file;
    // Append sets just the starting position; each write then goes wherever the position stands.
    if ((flags & open_append) != 0) {
        state->position = static_cast<std::int64_t>(file->bytes.size());
    }
    ++file->openers;
    handles_[next_handle_] = std::move(state);
    // Numbers only go up and are not used again, so a call on a closed handle is noticed by
    // handle_state() instead of reaching another file.
    return next_handle_++;
}

// The returned pointer is good until the handle is closed. Null means the failure was reported
// already, and callers only turn it into their own error value.
memory_file_services::open_state* memory_file_services::handle_state(int handle,
                                                                     const char* operation) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        report_failure(std::string("memory_file_services: ") + operation + " on handle " +
                       std::to_string(handle) + " that it never gave out or that was closed");
        return nullptr;
    }
    return it->second.get();
}

long memory_file_services::read(int handle, char* buffer, long count) {
    open_state* state = handle_state(handle, "read");
    if (state == nullptr || count < 0 || !state->reads) {
        return -1;
    }
    const std::string& bytes = state->file->bytes;
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    // Limits the count to what is left. With 10 bytes and position 7, a request for 5 reads 3; at
    // position 12 the difference is negative and the result is 0, as at the end of a file.
    const std::int64_t n =
        std::max<std::int64_t>(0, std::min<std::int64_t>(count, size - state->position));
    if (n > 0) {
        std::memcpy(buffer, bytes.data() + state->position, static_cast<std::size_t>(n));
    }
    state->position += n;
    return static_cast<long>(n);
}

long memory_file_services::write(int handle, const char* buffer, long count) {
    open_state* state = handle_state(handle, "write");
    if (state == nullptr || count < 0 || !state->writes) {
        return -1;
    }
    std::string& bytes = state->file->bytes;
    const std::size_t at = static_cast<std::size_t>(state->position);
    // A seek may have gone past the end; the gap is filled with zero bytes before the new ones are
    // stored.
    if (bytes.size() < at) {
        bytes.resize(at);
    }
    // Overwrites what lies under the new bytes and lets the rest extend the file. With 4 bytes,
    // position 2 and count 5, 2 bytes are replaced and the size becomes 7.
    bytes.replace(at, std::min(bytes.size() - at, static_cast<std::size_t>(count)), buffer,
                  static_cast<std::size_t>(count));
    state->position += count;
    state->file->time = file_time{clock_++, 0};
    ++state->file->changes;
    return count;
}

std::int64_t memory_file_services::seek(int handle, std::int64_t offset, int origin) {
    open_state* state = handle_state(handle, "seek");
    if (state == nullptr || origin < seek_start || origin > seek_end) {
        return -1;
    }
    const std::int64_t base = origin == seek_start ? 0
                              : origin == seek_current
                                  ? state->position
                                  : static_cast<std::int64_t>(state->file->bytes.size());
    // A position past the end is allowed, one before the start is not, and a refused seek leaves
    // the old position.
    if (base + offset < 0) {
        return -1;
    }
    state->position = base + offset;
    return state->position;
}

int memory_file_services::close(int handle) {
    open_state* state = handle_state(handle, "close");
    if (state == nullptr) {
        return -1;
    }
    // A time set through the handle holds at the close, as DOS keeps it.
    if (state->time_set) {
        state->file->time = state->time;
    }
    --state->file->openers;
    handles_.erase(handle);
    return 0;
}

int memory_file_services::get_file_time(int handle, file_time& time) {
    open_state* state = handle_state(handle, "get_file_time");
    if (state == nullptr) {
        return -1;
    }
    time = state->file->time;
    return 0;
}

int memory_file_services::set_file_time(int handle, const file_time& time) {
    open_state* state = handle_state(handle, "set_file_time");
    if (state == nullptr) {
        return -1;
    }
    state->file->time = time;
    ++state->file->changes;
    state->time_set = true;
    state->time = time;
    return 0;
}

// Keeps only the read-only bit; the other bits passed in are ignored, as attributes() works them
// out.
int memory_file_services::change_attributes(const std::string& path, bool lfn,
                                            unsigned attributes) {
    place where;
    if (!resolve_entry(path, lfn, where)) {
        return 1;
    }
    where.entry->read_only = (attributes & attr_read_only) != 0;
    return 0;
}

int memory_file_services::set_attributes(const std::string& path, unsigned attributes) {
    return change_attributes(path, false, attributes);
}

int memory_file_services::lfn_get_attributes(const std::string& path, unsigned& attributes) {
    place where;
    if (!resolve_entry(path, true, where)) {
        return 1;
    }
    attributes = where.entry->attributes();
    return 0;
}

int memory_file_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    return change_attributes(path, true, attributes);
}

int memory_file_services::lfn_get_write_time(const std::string& path, file_time& time) {
    place where;
    if (!resolve_entry(path, true, where)) {
        return 1;
    }
    time = where.entry->time;
    return 0;
}

int memory_file_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    place where;
    if (!resolve_entry(path, true, where) || time.nanoseconds < 0 || time.nanoseconds > 999999999) {
        return 1;
    }
    where.entry->time = time;
    return 0;
}

int memory_file_services::delete_file(const std::string& path) {
    place where;
    if (!resolve_entry(path, false, where) || where.entry->directory || where.entry->read_only) {
        return 1;
    }
    // A file still open leaves its directory; its handles keep it until closed.
    auto& slot = where.parent->children[where.entry->name];
    // Only the owning pointer moves to removed_, so open_state::file stays valid. A file without
    // handles is destroyed by the erase below.
    if (slot->openers > 0) {
        removed_.push_back(std::move(slot));
    }
    where.parent->children.erase(where.entry->name);
    return 0;
}

int memory_file_services::rename(const std::string& old_path, const std::string& new_path) {
    return rename_entry(old_path, new_path, false);
}

int memory_file_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    return rename_entry(old_path, new_path, true);
}

// Moves the node within its drive, with the same bytes, time and open handles. An existing entry
// at the new path refuses the move, even when it is the same file under its short name or in
// another case.
int memory_file_services::rename_entry(const std::string& old_path, const std::string& new_path,
                                       bool lfn) {
    place from;
    place to;
    if (!resolve_entry(old_path, lfn, from) || !resolve(new_path, to) || to.entry != nullptr ||
        !to.named || to.on != from.on || !creatable(to.last, to.on->long_names)) {
        return 1;
    }
    // Moving C:\A to C:\A\B\X would cut A off from the root, so the walk from the new parent
    // upwards must not meet the entry being moved.
    for (const node* up = to.parent; up != nullptr; up = up->parent) {
        if (up == from.entry) {
            return 1;  // a directory cannot move into itself
        }
    }
    std::unique_ptr<node> moved = std::move(from.parent->children[from.entry->name]);
    // Has to happen while the node still has its old name, and before the new short name is
    // chosen, so that the old alias is free again: "Long Name.c" renamed to "Long Names.c" can
    // keep LONGNA~1.C.
    from.parent->children.erase(from.entry->name);
    moved->name = to.last;
    moved->short_name = to.parent->short_name_for(to.last);
    moved->parent = to.parent;
    to.parent->children[to.last] = std::move(moved);
    return 0;
}

// Files in memory have no permission bits but the read-only attribute.
int memory_file_services::copy_permissions(int source_handle, int handle) {
    const bool known = handle_state(source_handle, "copy_permissions") != nullptr &&
                       handle_state(handle, "copy_permissions") != nullptr;
    return known ? 0 : 1;
}

// The node's address serves as identity, so a file put in another's place has a different stamp.
// The change count makes a rewrite show even when size and time are set back to what they were.
file_stamp memory_file_services::stamp_of(const node& file) const {
    file_stamp stamp;
    stamp.file_id = reinterpret_cast<std::uintptr_t>(&file);
    stamp.size = static_cast<std::int64_t>(file.bytes.size());
    stamp.modified = file.time;
    stamp.changed = file_time{file.changes, 0};
    return stamp;
}

int memory_file_services::get_file_stamp(int handle, file_stamp& stamp) {
    open_state* state = handle_state(handle, "get_file_stamp");
    if (state == nullptr) {
        return -1;
    }
    stamp = stamp_of(*state->file);
    return 0;
}

int memory_file_services::flush_file(int handle) {
    open_state* state = handle_state(handle, "flush_file");
    return state == nullptr ? -1 : 0;
}

// Nothing needs flushing in memory, so this only checks that each path names an existing entry,
// and stops with the index of the first that does not.
int memory_file_services::flush_directories(const std::vector<std::string>& paths,
                                            std::size_t& failed) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        place where;
        if (!resolve_entry(paths[i], false, where)) {
            failed = i;
            return -1;
        }
    }
    return 0;
}

// Puts the file open on handle in the target's place. The handle must belong to the replacement
// path, and with as_opened the target must still have the stamp taken earlier. On replace_failed
// both files stay where they were; on replace_not_opened only the replacement is removed.
int memory_file_services::replace_file(int handle, const std::string& replacement,
                                       const std::string& target, const file_stamp* as_opened) {
    place source;
    place dest;
    open_state* state = handle_state(handle, "replace_file");
    if (state == nullptr || !resolve_entry(replacement, false, source) ||
        state->file != source.entry || source.entry->directory) {
        return replace_failed;
    }
    const bool found = resolve_entry(target, false, dest) && !dest.entry->directory;
    if (as_opened != nullptr && (!found || stamp_of(*dest.entry) != *as_opened)) {
        // Not the file that was opened: the replacement goes, the target stays.
        std::unique_ptr<node> gone = std::move(source.parent->children[source.entry->name]);
        source.parent->children.erase(source.entry->name);
        // The caller's handle is still open on the replacement, so its node has to outlive its
        // place in the directory.
        removed_.push_back(std::move(gone));
        return replace_not_opened;
    }
    if (!found || source.on != dest.on || source.entry == dest.entry) {
        return replace_failed;
    }
    // The target's name stays; its bytes and time are the replacement's, and it
    // is not read-only. Handles on either follow the new file.
    std::unique_ptr<node> moved = std::move(source.parent->children[source.entry->name]);
    source.parent->children.erase(source.entry->name);
    // The old node is destroyed when the new one is stored under its name below, so its names, its
    // opener count and the handles on it must be taken over before that.
    node& old = *dest.entry;
    moved->name = old.name;
    moved->short_name = old.short_name;
    moved->read_only = false;
    moved->parent = dest.parent;
    for (auto& h : handles_) {
        if (h.second->file == &old) {
            h.second->file = moved.get();
        }
    }
    moved->openers += old.openers;
    dest.parent->children[moved->name] = std::move(moved);
    return 0;
}

}  // namespace talvoren::test
