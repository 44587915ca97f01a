// Directories held open, and the entries reached from them: each name below a
// held directory is found in its listing and opened, made, replaced or asked
// about with the *at calls from the handle, never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "fs/posix/file_services.h"

namespace talvoren::posix {

namespace {

// What tells a directory's file system and default access list apart: its
// identity, in a form that no host path takes.
std::string mode_key_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::string();
    }
    return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

posix_file_services::held_directory* posix_file_services::held(int dir) {
    auto it = held_.find(dir);
    return it == held_.end() ? nullptr : &it->second;
}

void posix_file_services::note_created_in(int dir, const open_place& place) {
    held_directory* in = held(dir);
    if (place.noted && !place.exists && in != nullptr && in->listing) {
        in->listing->add(place.name);
    }
}

int posix_file_services::open_directory(const std::string& path) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    if (!paths_.resolve(path, where) || !where.exists) {
        return -1;
    }
    // The path as the caller chose it, links on the way included.
    const int fd = ::open(where.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    held_[fd] = held_directory{where.host, where.on->long_names, mode_key_of(fd), nullptr};
    return fd;
}

bool posix_file_services::place_in(int dir, const std::string& name, bool lfn, bool probe,
                                   open_place& place) {
    held_directory* from = held(dir);
    if (from != nullptr && !from->listing) {
        from->listing = paths_.directory_of_handle(dir);
    }
    dos_directory* listing = from == nullptr ? nullptr : from->listing.get();
    if (listing == nullptr || (lfn && !from->long_names) || name.empty() ||
        name.find('\\') != std::string::npos || name == "." || name == "..") {
        return false;
    }
    place = open_place{};
    place.at = dir;
    place.no_follow = true;
    place.mode_dir = from->mode_key;
    const dos_entry* entry = listing->lookup(name, from->long_names);
    struct stat st {};
    if (entry == nullptr && probe && creatable_name(name, from->long_names) &&
        ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Made behind the layer's back under this exact name (a create finds
        // that out itself).
        listing->add(name);
        entry = listing->lookup(name, from->long_names);
    }
    if (entry != nullptr) {
        place.name = *entry->host_name;
        place.exists = true;
    } else if (creatable_name(name, from->long_names)) {
        place.name = name;
    }
    return true;
}

int posix_file_services::open_subdirectory(int dir, const std::string& name, bool create,
                                           int& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    out = -1;
    open_place place;
    if (!place_in(dir, name, false, !create, place) || place.name.empty()) {
        return 2;
    }
    if (!place.exists) {
        if (!create) {
            return 1;
        }
        // The permissions a new directory gets from the umask, as a shell's mkdir;
        // one made by another run meanwhile is as good as one made here.
        if (::mkdirat(dir, place.name.c_str(), 0777) != 0 && errno != EEXIST) {
            return 2;
        }
        held(dir)->listing->add(place.name);
    }
    const int fd = ::openat(dir, place.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return 2;  // a link, a file or anything else but a directory
    }
    const held_directory& from = held_[dir];
    held_directory below{host_child(from.host, place.name), from.long_names, mode_key_of(fd),
                         nullptr};
    held_[fd] = std::move(below);
    out = fd;
    return 0;
}

int posix_file_services::close_directory(int dir) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    if (held_.erase(dir) == 0) {
        return -1;
    }
    return ::close(dir) == 0 ? 0 : -1;
}

int posix_file_services::open_in(int dir, const std::string& name, int flags, bool lfn) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    open_place place;
    if (!place_in(dir, name, lfn, (flags & open_create) == 0, place)) {
        return -1;
    }
    // Both kinds of open create writable files here, as an output's create asks.
    const int fd = open_placed(place, flags, false, nullptr);
    note_created_in(dir, place);
    return fd;
}

int posix_file_services::create_copy_in(int dir, const std::string& name, int flags, bool lfn,
                                        int source_handle, int& handle) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    handle = -1;
    mode_t wanted = 0;
    open_place place;
    if (!place_in(dir, name, lfn, (flags & open_create) == 0, place)) {
        return 1;
    }
    if (!copy_mode(source_handle, wanted)) {
        handle = open_placed(place, flags, false, nullptr);
        note_created_in(dir, place);
        return handle >= 0 && copy_permissions(source_handle, handle) == 0 ? 0 : 1;
    }
    handle = open_placed(place, flags, false, &wanted);
    note_created_in(dir, place);
    return give_copy_mode(handle, wanted);
}

int posix_file_services::delete_in(int dir, const std::string& name) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    open_place place;
    struct stat st {};
    if (!place_in(dir, name, false, true, place) || !place.exists ||
        ::fstatat(dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
        (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
        return 1;  // a read-only file is not deleted, as DOS refuses it
    }
    if (::unlinkat(dir, place.name.c_str(), 0) != 0) {
        return 1;
    }
    held(dir)->listing->remove(place.name);
    return 0;
}

int posix_file_services::attributes_in(int dir, const std::string& name, unsigned& attributes) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    open_place place;
    struct stat st {};
    if (!place_in(dir, name, false, true, place) || !place.exists ||
        ::fstatat(dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return 1;
    }
    if (S_ISLNK(st.st_mode)) {
        attributes = attr_link;
    } else if (!attributes_of(st, place.name, attributes)) {
        attributes = 0;  // neither file nor directory
    }
    return 0;
}

int posix_file_services::get_identity(const std::string& path, entry_identity& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    struct stat st {};
    if (!paths_.resolve(path, where) || !where.exists || ::stat(where.host.c_str(), &st) != 0) {
        return 1;
    }
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.index = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}

int posix_file_services::directory_identity(int dir, entry_identity& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    struct stat st {};
    if (held(dir) == nullptr || ::fstat(dir, &st) != 0) {
        return 1;
    }
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.index = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}

}  // namespace talvoren::posix
