/*
 * Supplies the default behaviour of the file services, built on the calls that each host
 * implements, and keeps the choice of services for the run. A held directory is here just a
 * remembered path: its handle is an index into held_paths_, and an empty string marks a free slot.
 * The services that take such a handle fetch the path through held_path, append the name and go on
 * to the services that act by path, and those that open or replace first look for a link at that
 * name.
 */
#include "fs/file_services.h"

#include <algorithm>

#include "fs/dos_names.h"
#include "fs/host.h"

namespace talvoren {

namespace {

// Null means that the host's own services are in use.
file_services* installed = nullptr;

constexpr unsigned every_kind =
    attr_read_only | attr_hidden | attr_system | attr_directory | attr_archive;

// The attributes a search gives the entry `path` (found by its short form where
// the drive has long names), or false when it finds none.
bool search_attributes(file_services& services, const std::string& path, unsigned& out) {
    // find_first compares short names, so a path with long names has to be converted before the
    // search; a path that cannot be converted counts as not found.
    std::string searched = path;
    if (services.lfn_on_drive(path) && services.get_short_path(path, searched) != 0) {
        return false;
    }
    find_record record;
    if (services.find_first(searched, every_kind, record) != 0) {
        return false;
    }
    out = record.attributes;
    return true;
}

// Also false when nothing bears the name, which lets the callers go on to create a new file there.
bool is_link(file_services& services, const std::string& path) {
    unsigned attributes = 0;
    return search_attributes(services, path, attributes) && (attributes & attr_link) != 0;
}

}  // namespace

bool operator==(const file_stamp& a, const file_stamp& b) {
    return a.device == b.device && a.file_id == b.file_id && a.size == b.size &&
           a.modified.seconds == b.modified.seconds &&
           a.modified.nanoseconds == b.modified.nanoseconds &&
           a.changed.seconds == b.changed.seconds && a.changed.nanoseconds == b.changed.nanoseconds;
}

bool file_services::lfn_on_drive(const std::string& path) {
    // "C:\X" has its colon at 1 and asks for C; a path without a colon, or with one in front, asks
    // for the current drive.
    std::size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) {
        return lfn_on_drive_letter(path[colon - 1]);
    }
    return lfn_on_drive_letter(static_cast<char>('A' + current_drive()));
}

bool file_services::lfn_on_drive_number(int number) {
    // Number 3 becomes index 2 and so C, while 27 becomes 26 and is refused.
    int drive = number == 0 ? current_drive() : number - 1;
    if (drive < 0 || drive > 25) {
        return false;
    }
    return lfn_on_drive_letter(static_cast<char>('A' + drive));
}

long file_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (offset < 0 || seek(handle, offset, seek_start) != offset) {
        return -1;
    }
    return read(handle, buffer, count);
}

int file_services::create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                               int& handle) {
    handle = lfn ? lfn_open(path, flags, 0) : open(path, flags, permit_write);
    // The permissions are copied only after a successful open. When copying them fails, the handle
    // stays set, and closing it is up to the caller.
    return handle >= 0 && copy_permissions(source_handle, handle) == 0 ? 0 : 1;
}

bool file_services::foreseeable_short_names() { return false; }

bool file_services::opens_unlocked() { return false; }

int file_services::lock_opened(int, const std::string&, int, file_stamp&) { return 1; }

int file_services::get_final_path(const std::string& path, std::string& out) {
    return get_long_path(path, out);
}

// The pointer leads into the table, so it must not be used after open_directory, which may move
// the strings.
const std::string* file_services::held_path(int dir) const {
    if (dir < 0 || static_cast<std::size_t>(dir) >= held_paths_.size() ||
        held_paths_[static_cast<std::size_t>(dir)].empty()) {
        return nullptr;
    }
    return &held_paths_[static_cast<std::size_t>(dir)];
}

int file_services::open_directory(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    std::string held = path;
    // A bare "C:" stays as it is, since a backslash would turn the drive's current directory into
    // its root.
    if (held.back() != '\\' && held.back() != ':') {
        held += '\\';
    }
    // A slot a closed directory left is taken again, so the table stays as small
    // as the number held at once.
    for (std::size_t i = 0; i < held_paths_.size(); ++i) {
        if (held_paths_[i].empty()) {
            held_paths_[i] = std::move(held);
            return static_cast<int>(i);
        }
    }
    held_paths_.push_back(std::move(held));
    return static_cast<int>(held_paths_.size() - 1);
}

int file_services::open_subdirectory(int dir, const std::string& name, bool create, int& out) {
    out = -1;
    const std::string* base = held_path(dir);
    if (base == nullptr || name.empty()) {
        return 2;
    }
    // A copy of the joined path is needed because open_directory below may grow the table that
    // base points into.
    const std::string path = *base + name;
    unsigned attributes = 0;
    bool found = search_attributes(*this, path, attributes);
    if (!found) {
        if (!create) {
            return 1;
        }
        // One made by another run meanwhile is as good as one made here.
        if (make_directory(path) != 0) {
            // The second look also brings the attributes, so a link or plain file that appeared
            // meanwhile is still refused below.
            found = search_attributes(*this, path, attributes);
        } else {
            found = true;
            attributes = attr_directory;
        }
    }
    if (!found || (attributes & attr_link) != 0 || (attributes & attr_directory) == 0) {
        return 2;
    }
    out = open_directory(path);
    return out >= 0 ? 0 : 2;
}

int file_services::close_directory(int dir) {
    if (held_path(dir) == nullptr) {
        return -1;
    }
    // The slot is emptied, not erased, so the other handles keep their index. The number may be
    // given out again by the next open_directory.
    held_paths_[static_cast<std::size_t>(dir)].clear();
    return 0;
}

int file_services::open_in(int dir, const std::string& name, int flags, bool lfn) {
    const std::string* base = held_path(dir);
    if (base == nullptr || is_link(*this, *base + name)) {
        return -1;
    }
    const std::string path = *base + name;
    return lfn ? lfn_open(path, flags, 0) : open(path, flags, permit_write);
}

int file_services::create_copy_in(int dir, const std::string& name, int flags, bool lfn,
                                  int source_handle, int& handle) {
    handle = -1;
    const std::string* base = held_path(dir);
    if (base == nullptr || is_link(*this, *base + name)) {
        return 1;
    }
    return create_copy(*base + name, flags, lfn, source_handle, handle);
}

int file_services::replace_in(int handle, int dir, const std::string& replacement,
                              const std::string& target, const file_stamp* opened) {
    const std::string* base = held_path(dir);
    if (base == nullptr) {
        return replace_failed;
    }
    if (is_link(*this, *base + target)) {
        // As a target that is not the opened file: the new text goes.
        if (opened != nullptr && delete_file(*base + replacement) != 0) {
            return replace_failed;
        }
        return opened != nullptr ? replace_not_opened : replace_failed;
    }
    return replace_file(handle, *base + replacement, *base + target, opened);
}

int file_services::delete_in(int dir, const std::string& name) {
    const std::string* base = held_path(dir);
    return base == nullptr ? 1 : delete_file(*base + name);
}

int file_services::attributes_in(int dir, const std::string& name, unsigned& attributes) {
    const std::string* base = held_path(dir);
    if (base == nullptr || !search_attributes(*this, *base + name, attributes)) {
        return 1;
    }
    if ((attributes & attr_link) != 0) {
        attributes = attr_link;
    }
    return 0;
}

int file_services::get_identity(const std::string&, entry_identity&) { return 1; }

int file_services::directory_identity(int, entry_identity&) { return 1; }

int file_services::lfn_find_names(const std::string& directory, std::vector<named_entry>& out) {
    out.clear();
    if (!lfn_on_drive(directory)) {
        return 1;
    }
    find_record record;
    std::string long_path;
    // The pattern is simply appended, so `directory` must already end in a backslash or colon.
    for (int found = find_first(directory + "*.*", every_kind, record); found == 0;
         found = find_next(record)) {
        // Both names start as the short one, so an entry whose long path cannot be had is still
        // listed.
        named_entry entry{record.short_name, record.short_name};
        if (get_long_path(directory + record.short_name, long_path) == 0) {
            // "C:\SRC\Long name.txt" has its last separator at 6, so the name is taken from 7;
            // without a separator npos + 1 is 0 and the whole string is taken.
            entry.long_name = long_path.substr(long_path.find_last_of("\\:") + 1);
        }
        out.push_back(std::move(entry));
    }
    return 0;
}

int file_services::lfn_find_named(const std::string& directory, const std::string& name,
                                  std::vector<named_entry>& out) {
    if (lfn_find_names(directory, out) != 0) {
        return 1;
    }
    // An entry stays when either of its names can be selected, and remove_if keeps the order of
    // those that stay.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const named_entry& entry) {
                                 return !name_can_select(name, entry.short_name) &&
                                        !name_can_select(name, entry.long_name);
                             }),
              out.end());
    return 0;
}

bool file_services::write_all(int handle, const char* data, std::size_t size) {
    while (size > 0) {
        // A long may have only 32 bits, so a request is capped at 2^30 bytes; 3 GiB takes at least
        // three calls.
        const long chunk = size > (1u << 30) ? (1L << 30) : static_cast<long>(size);
        const long written = write(handle, data, chunk);
        // A count above the chunk is refused too, since subtracting it could wrap size around and
        // move data past the end of the buffer.
        if (written <= 0 || written > chunk) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The choice is made on each call, so a reference obtained before set_fs still leads to the
// earlier services.
file_services& fs() { return installed != nullptr ? *installed : host_file_services(); }

// Only the pointer is kept: the caller owns the object and must keep it alive until other services
// are installed.
void set_fs(file_services* services) { installed = services; }

}  // namespace talvoren
