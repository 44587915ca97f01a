// The in-place replace and what makes it durable: the new file takes the
// target's name by a rename within the directory handles it was checked
// through, only while that name still holds the file the run opened.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>

#include "fs/posix/file_services.h"

namespace talvoren::posix {

namespace {

// An existing entry below a drive's root, named by its own name.
bool resolve_file(dos_paths& paths, const std::string& path, resolved_path& where) {
    return paths.resolve(path, where) && where.exists && where.named && !where.is_root();
}

std::string last_name(const resolved_path& where) { return where.long_parts.back(); }

}  // namespace

file_stamp stamp_of(const struct stat& st) {
    file_stamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.file_id = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified = modified_time(st);
    stamp.changed = change_time(st);
    return stamp;
}

namespace {

// A directory held open for the *at calls; closed with the object.
class directory_handle {
public:
    explicit directory_handle(const std::string& host_dir)
        : fd_(::open(host_dir.empty() ? "/" : host_dir.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY)) {}
    directory_handle(const directory_handle&) = delete;
    directory_handle& operator=(const directory_handle&) = delete;
    ~directory_handle() {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Describes the entry `name` of the directory open on `dir` itself, a link not
// followed.
bool entry_in(int dir, const std::string& name, struct stat& st) {
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `name` of `dir` is the file `opened` described, unchanged.
bool still_opened(int dir, const std::string& name, const file_stamp& opened) {
    struct stat st {};
    return entry_in(dir, name, st) && S_ISREG(st.st_mode) && stamp_of(st) == opened;
}

// The directory part and the last name of the absolute host path `path`.
void split_host(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int restore_and_fail(int fd, const struct stat& before) {
    int saved = errno;
    if (::fchown(fd, before.st_uid, before.st_gid) != 0) {
        // Nothing more can be done; the mode is put back below all the same.
    }
    ::fchmod(fd, before.st_mode & 07777);
    errno = saved;
    return replace_failed;
}

// The end both replaces share, once the new file (`new_file`, open on `handle`,
// named `new_name` in `new_dir`) and the target (`old_file`, named `target_name`
// in `old_dir`) are checked: the target must still be the opened file, the new
// file takes its owner and mode through the handle, and the rename replaces it.
// `not_opened` answers where the target is no longer the opened file.
template <class NotOpened>
int take_target_place(int handle, const struct stat& new_file, int new_dir,
                      const std::string& new_name, const struct stat& old_file, int old_dir,
                      const std::string& target_name, const file_stamp* opened,
                      NotOpened not_opened) {
    if (opened != nullptr && stamp_of(old_file) != *opened) {
        return not_opened();
    }
    if (old_file.st_dev != new_file.st_dev || same_file(old_file, new_file)) {
        return replace_failed;  // a rename across file systems could not be done in one step
    }
    // What a close would report of the bytes written (some network file systems
    // report write errors only there), asked while the handle and its lock stay:
    // an output whose writing failed never replaces its source.
    const int probe = ::dup(handle);
    if (probe < 0 || ::close(probe) != 0) {
        return replace_failed;
    }
    // Owner and group first (changing them may clear set-id bits), then the mode,
    // both through the handle, so that no name swapped in meanwhile is changed.
    // The replaced file is not read-only, as a newly created one.
    const mode_t wanted = (old_file.st_mode & 07777) | S_IWUSR;
    const bool give_away = old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid;
    if (give_away && ::fchown(handle, old_file.st_uid, old_file.st_gid) != 0 &&
        ::fchown(handle, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
        // Not allowed to give the file away: it keeps the run's owner and group.
    }
    if ((give_away || (new_file.st_mode & 07777) != wanted) && ::fchmod(handle, wanted) != 0) {
        return restore_and_fail(handle, new_file);
    }
    // The last look at the target, right before the rename that replaces it.
    if (opened != nullptr && !still_opened(old_dir, target_name, *opened)) {
        restore_and_fail(handle, new_file);
        return not_opened();
    }
    if (::renameat(new_dir, new_name.c_str(), old_dir, target_name.c_str()) != 0) {
        return restore_and_fail(handle, new_file);
    }
    return 0;
}

}  // namespace

int posix_file_services::get_file_stamp(int handle, file_stamp& stamp) {
    struct stat st {};
    if (handle_state(handle) == nullptr || ::fstat(handle, &st) != 0) {
        return -1;
    }
    stamp = stamp_of(st);
    return 0;
}

int posix_file_services::flush_file(int handle) {
    if (handle_state(handle) == nullptr) {
        return -1;
    }
    for (;;) {
#if defined(__APPLE__)
        const int result = ::fsync(handle);
#else
        const int result = ::fdatasync(handle);
#endif
        if (result == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int posix_file_services::flush_directories(const std::vector<std::string>& paths,
                                           std::size_t& failed) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    std::set<std::string> flushed;
    auto flush_dir = [&](const std::string& dir) {
        if (!flushed.insert(dir).second) {
            return true;
        }
        const directory_handle held(dir);
        // A file system that cannot sync a directory has nothing to sync.
        return held.fd() >= 0 && (::fsync(held.fd()) == 0 || errno == EINVAL || errno == ENOTSUP);
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        resolved_path where;
        struct stat link {};
        bool ok = resolve_file(paths_, paths[i], where) &&
                  ::lstat(where.host.c_str(), &link) == 0 && flush_dir(where.parent_host);
        if (ok && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(where.host.c_str(), nullptr);
            std::string dir;
            std::string name;
            if (real != nullptr) {
                split_host(real, dir, name);
                ::free(real);
            }
            ok = real != nullptr && flush_dir(dir);
        }
        if (!ok) {
            failed = i;
            return -1;
        }
    }
    return 0;
}

int posix_file_services::replace_file(int handle, const std::string& replacement,
                                      const std::string& target, const file_stamp* opened) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path source;
    resolved_path dest;
    const open_handle* state = handle_state(handle);
    if (state == nullptr || !resolve_file(paths_, replacement, source) ||
        !resolve_file(paths_, target, dest)) {
        return replace_failed;
    }
    const std::string new_name = last_name(source);
    const directory_handle new_dir(source.parent_host);
    // The new file is the one open on the handle, and its name must still name
    // it: the rename moves what the name holds. A handle of the temporary file
    // was described when it was made.
    struct stat new_file = state->file;
    struct stat named {};
    if (new_dir.fd() < 0 || (!state->described && ::fstat(handle, &new_file) != 0) ||
        !S_ISREG(new_file.st_mode) || new_file.st_nlink != 1 ||
        !entry_in(new_dir.fd(), new_name, named) || !same_file(named, new_file)) {
        return replace_failed;
    }
    // A target that is not the opened file (swapped for a link or another file,
    // or changed by another program) keeps what it holds; the new text goes.
    auto not_opened = [&]() {
        struct stat still {};
        if (entry_in(new_dir.fd(), new_name, still) && same_file(still, new_file) &&
            ::unlinkat(new_dir.fd(), new_name.c_str(), 0) == 0) {
            paths_.note_removed(source.parent_host, new_name);
        }
        return replace_not_opened;
    };
    // Through a link, the file it names is replaced, the link stays.
    std::string target_dir = dest.parent_host;
    std::string target_name = last_name(dest);
    struct stat link {};
    if (::lstat(dest.host.c_str(), &link) != 0) {
        return opened != nullptr ? not_opened() : replace_failed;
    }
    if (S_ISLNK(link.st_mode)) {
        char* real = ::realpath(dest.host.c_str(), nullptr);
        if (real == nullptr) {
            return opened != nullptr ? not_opened() : replace_failed;
        }
        split_host(real, target_dir, target_name);
        ::free(real);
    }
    std::optional<directory_handle> other_dir;
    if (target_dir != source.parent_host) {
        other_dir.emplace(target_dir);
    }
    const int old_dir = other_dir ? other_dir->fd() : new_dir.fd();
    struct stat old_file {};
    if (old_dir < 0 || !entry_in(old_dir, target_name, old_file) || !S_ISREG(old_file.st_mode)) {
        return opened != nullptr ? not_opened() : replace_failed;
    }
    const int result = take_target_place(handle, new_file, new_dir.fd(), new_name, old_file,
                                         old_dir, target_name, opened, not_opened);
    if (result != 0) {
        return result;
    }
    paths_.note_removed(source.parent_host, new_name);
    return 0;
}

int posix_file_services::replace_in(int handle, int dir, const std::string& replacement,
                                    const std::string& target, const file_stamp* opened) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    const open_handle* state = handle_state(handle);
    open_place from;
    open_place to;
    if (state == nullptr || !place_in(dir, replacement, false, true, from) || !from.exists) {
        return replace_failed;
    }
    struct stat new_file = state->file;
    struct stat named {};
    if ((!state->described && ::fstat(handle, &new_file) != 0) || !S_ISREG(new_file.st_mode) ||
        new_file.st_nlink != 1 || !entry_in(dir, from.name, named) || !same_file(named, new_file)) {
        return replace_failed;
    }
    // A target that is not the opened file keeps what it holds; the new text goes.
    auto not_opened = [&]() {
        struct stat still {};
        if (entry_in(dir, from.name, still) && same_file(still, new_file) &&
            ::unlinkat(dir, from.name.c_str(), 0) == 0) {
            held(dir)->listing->remove(from.name);
        }
        return replace_not_opened;
    };
    auto refused = [&]() { return opened != nullptr ? not_opened() : replace_failed; };
    // The target as it stands in the held directory: a link there is refused,
    // never written through.
    struct stat old_file {};
    if (!place_in(dir, target, false, true, to) || !to.exists ||
        !entry_in(dir, to.name, old_file) || !S_ISREG(old_file.st_mode)) {
        return refused();
    }
    const int result = take_target_place(handle, new_file, dir, from.name, old_file, dir, to.name,
                                         opened, not_opened);
    if (result != 0) {
        return result;
    }
    held(dir)->listing->remove(from.name);
    return 0;
}

}  // namespace talvoren::posix
