#include "fs/posix/file_services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdint>

#include "fs/host.h"
#include "fs/test_hooks.h"

namespace talvoren {

namespace posix {

namespace {

// The umask of the process, read once: the tool never changes it.
mode_t process_umask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(077);
        ::umask(m);
        return m;
    }();
    return mask;
}

#if defined(__linux__)
bool keeps_create_mode(const struct statfs& about) {
    switch (static_cast<unsigned long>(about.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}
#endif

bool wants_write(int flags) { return (flags & (open_write | open_read_write)) != 0; }

// Host sharing is an advisory lock: exclusive for writers and for opens that
// deny reading to others, shared otherwise; never waited for.
int lock_kind(int flags) {
    int sharing = flags & 0x70;
    bool exclusive = wants_write(flags) || sharing == share_deny_all || sharing == share_deny_read;
    return (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
}

// Reads up to `count` bytes from the regular file `fd`, at its position or, when
// `offset` is not negative, from `offset` (leaving the position alone). Fewer
// bytes than asked mean the end of the file, so a short read ends the call
// without a second read(2) that would give 0; only an interrupted call is
// repeated. Each call asks for at most 1 GiB, less than any host moves in one read.
long read_file(int fd, char* buffer, long count, std::int64_t offset) {
    constexpr long chunk = 1L << 30;
    long done = 0;
    while (done < count) {
        const long want = count - done < chunk ? count - done : chunk;
        const std::size_t size = static_cast<std::size_t>(want);
        const ssize_t got =
            offset < 0 ? ::read(fd, buffer + done, size)
                       : ::pread(fd, buffer + done, size, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return done > 0 ? done : -1;
        }
        done += static_cast<long>(got);
        if (got < want) {
            break;
        }
    }
    return done;
}

int close_quietly(int fd) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

// Whether `name` (in the directory `at`) still names the file open on `fd`,
// described into `open`.
bool names_open_file(int at, const std::string& name, int fd, struct stat& open) {
    struct stat named {};
    return ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Creates the tool's temporary file at `name` in the directory `at` (AT_FDCWD for
// a host path) with an exclusive create and
// returns it locked, or -1. Nothing found under the name is ever written into: a
// leftover is removed, but only a plain file of one link that is not read-only
// and whose lock this run could take (so that no running run's file is removed),
// and only while the name still names it. Every run removes the name only with
// the lock of the file it names held, so the run that holds the lock of the file
// its name names keeps that name until it lets go. A name taken over by another
// run in the middle is tried again a few times.
int create_temporary(int at, const std::string& name, int base, mode_t mode, struct stat& made) {
    const char* path = name.c_str();
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::openat(at, path, base | O_NOFOLLOW | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            // A file another run has locked is that run's now: it is left alone.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                return close_quietly(fd);
            }
            if (names_open_file(at, name, fd, made)) {
                return fd;
            }
            ::close(fd);  // removed by another run before the lock was had
            continue;
        }
        if (errno != EEXIST) {
            return -1;
        }
        // A read-only open is enough for the lock; a link makes it fail (ELOOP).
        int old = ::openat(at, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (old < 0) {
            if (errno == ENOENT) {
                continue;
            }
            return -1;
        }
        struct stat st {};
        if (::fstat(old, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            (st.st_mode & S_IWUSR) == 0 || ::flock(old, LOCK_EX | LOCK_NB) != 0) {
            return close_quietly(old);
        }
        if (names_open_file(at, name, old, st) && ::unlinkat(at, path, 0) != 0) {
            return close_quietly(old);
        }
        ::close(old);
    }
    return -1;
}

}  // namespace

namespace {

file_time time_of(const struct timespec& ts) {
    return file_time{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

}  // namespace

// The two times are named apart on one host family only.
#if defined(__APPLE__)
file_time modified_time(const struct stat& st) { return time_of(st.st_mtimespec); }
file_time change_time(const struct stat& st) { return time_of(st.st_ctimespec); }
#else
file_time modified_time(const struct stat& st) { return time_of(st.st_mtim); }
file_time change_time(const struct stat& st) { return time_of(st.st_ctim); }
#endif

bool posix_file_services::lfn_on_drive_letter(char letter) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    const drive* on = paths_.find_drive(letter);
    return on != nullptr && on->long_names;
}

int posix_file_services::current_drive() { return 2; }

int posix_file_services::directory_of(int drive_number, bool lfn, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    char letter = 'C';
    if (drive_number != 0) {
        if (drive_number < 1 || drive_number > 26) {
            return 1;
        }
        letter = static_cast<char>('A' + drive_number - 1);
    }
    const drive* on = paths_.find_drive(letter);
    if (on == nullptr || (lfn && !on->long_names)) {
        return 1;
    }
    resolved_path here;
    if (!paths_.current_parts(*on, here)) {
        return 1;
    }
    std::vector<std::string> short_parts;
    if (!lfn && !paths_.short_parts(here, short_parts)) {
        return 1;
    }
    const auto& parts = lfn ? here.long_parts : short_parts;
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            text += '\\';
        }
        text += parts[i];
    }
    out = text;
    return 0;
}

int posix_file_services::current_directory(int drive_number, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return directory_of(drive_number, false, out);
}

int posix_file_services::lfn_get_current_dir(int drive_number, std::string& out) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    return directory_of(drive_number, true, out);
}

int posix_file_services::open(const std::string& path, int flags, int permission) {
    return open_file(path, flags, (permission & permit_write) == 0, false);
}

int posix_file_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    return open_file(path, flags, (attributes & attr_read_only) != 0, true);
}

int posix_file_services::lock_opened(int handle, const std::string& path, int flags,
                                     file_stamp& now) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    resolved_path where;
    const open_handle* state = handle_state(handle);
    if (state == nullptr || wants_write(flags) || !paths_.resolve(path, where, true) ||
        where.is_root() || !where.exists) {
        return 1;
    }
    // The name as an open now would follow it, links included; the file a handle
    // is open on never changes, so the open's description tells it.
    struct stat named {};
    struct stat open = state->file;
    if (::stat(where.host.c_str(), &named) != 0 ||
        (!state->described && ::fstat(handle, &open) != 0) || named.st_dev != open.st_dev ||
        named.st_ino != open.st_ino) {
        return 1;
    }
    if (::flock(handle, lock_kind(flags)) != 0) {
        return 1;
    }
    now = stamp_of(named);  // the name's file is the handle's
    return 0;
}

int posix_file_services::open_file(const std::string& path, int flags, bool read_only_when_created,
                                   bool lfn, const mode_t* final_mode) {
    std::unique_lock<recursive_spin_lock> hold(state_lock_);
    // A create does not ask the host first whether a name unknown to the cache
    // exists: the exclusive create below finds that out in the same call.
    const bool create = (flags & open_create) != 0;
    resolved_path where;
    if (!paths_.resolve(path, where, !create) || (lfn && !where.on->long_names) ||
        where.is_root()) {
        return -1;
    }
    open_place place;
    place.name = where.host;
    place.exists = where.exists;
    place.mode_dir = where.parent_host;
    // A read ahead of the run needs the state only to find its file: the open
    // itself goes beside the other thread's calls.
    if ((flags & (open_unlocked | open_temporary)) == open_unlocked && !create &&
        !wants_write(flags)) {
        hold.unlock();
    }
    const int fd = open_placed(place, flags, read_only_when_created, final_mode);
    if (place.noted) {
        if (!hold.owns_lock()) {
            hold.lock();
        }
        paths_.note_created(where.parent_host, where.missing);
    }
    return fd;
}

int posix_file_services::open_placed(open_place& place, int flags, bool read_only_when_created,
                                     const mode_t* final_mode) {
    const bool create = (flags & open_create) != 0;
    bool write = wants_write(flags);
    if ((flags & open_truncate) != 0 && !write) {
        return -1;  // nothing could cut the file through a read-only handle
    }
    const char* name = place.name.c_str();
    int access = (flags & open_read_write) ? O_RDWR : (flags & open_write) ? O_WRONLY : O_RDONLY;
    // Never block on a FIFO or a device met where a file was expected.
    int base = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if ((flags & open_no_follow) != 0 || place.no_follow) {
        base |= O_NOFOLLOW;
    }
    if ((flags & open_temporary) != 0) {
        if (!write || place.name.empty()) {
            return -1;
        }
        struct stat made {};
        const int fd = create_temporary(place.at, place.name, base,
                                        read_only_when_created ? 0400 : 0600, made);
        if (fd < 0) {
            return -1;
        }
        place.noted = !place.exists;
        return remember(fd, true, &made);
    }
    int fd = -1;
    bool created = false;
    bool mode_given = false;  // the create was given the final bits
    if (place.exists) {
        fd = ::openat(place.at, name, base);
    } else {
        if (!create || place.name.empty()) {
            return -1;
        }
        const bool private_file = (flags & open_private) != 0;
        mode_t mode =
            read_only_when_created ? (private_file ? 0400 : 0444) : (private_file ? 0600 : 0666);
        if (final_mode != nullptr && creates_with_mode(place.at, place.mode_dir)) {
            mode = *final_mode;
            mode_given = true;
        }
        fd = ::openat(place.at, name, base | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        // An entry made behind the layer's back under this exact name (a link
        // among them, even a broken one) is opened as it stands, never replaced.
        // A failure other than EEXIST may still hide one: ask the host then.
        struct stat link {};
        if (fd < 0 &&
            (errno == EEXIST || ::fstatat(place.at, name, &link, AT_SYMLINK_NOFOLLOW) == 0)) {
            place.noted = true;
            fd = ::openat(place.at, name, base);
        }
    }
    if (fd < 0) {
        return -1;
    }
    // A failed open leaves nothing behind: a file it made is removed again.
    auto fail = [&]() {
        close_quietly(fd);
        if (created) {
            ::unlinkat(place.at, name, 0);
        }
        return -1;
    };
    // A file the exclusive create just made is an empty regular file: only an
    // existing entry needs looking at.
    struct stat st {};
    if (!created &&
        (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (write && (st.st_mode & S_IWUSR) == 0))) {
        // Not a file, or a read-only one opened for writing (refused even where the
        // host would allow it, as for the superuser).
        return fail();
    }
    // O_NONBLOCK stays set: it has no effect on a regular file, and only regular
    // files get this far.
    const bool unlocked = (flags & open_unlocked) != 0 && !write;
    if (!unlocked && ::flock(fd, lock_kind(flags)) != 0) {
        return fail();
    }
    // Only now, with the lock held, may an existing file be cut.
    if ((flags & open_truncate) != 0 && !created && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        return fail();
    }
    if ((flags & open_append) != 0 && ::lseek(fd, 0, SEEK_END) < 0) {
        return fail();
    }
    place.noted = place.noted || !place.exists;
    remember(fd, created, created ? nullptr : &st);
    handle_state(fd)->mode_given = created && mode_given;
    return fd;
}

int posix_file_services::remember(int fd, bool created, const struct stat* file) {
    open_handle state;
    state.created = created;
    if (file != nullptr) {
        state.described = true;
        state.file = *file;
    }
    const std::lock_guard<std::mutex> lock(handles_lock_);
    handles_[fd] = state;
    return fd;
}

posix_file_services::open_handle* posix_file_services::handle_state(int handle) {
    const std::lock_guard<std::mutex> lock(handles_lock_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : &it->second;
}

long posix_file_services::read(int handle, char* buffer, long count) {
    if (handle_state(handle) == nullptr || count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    return read_file(handle, buffer, count, -1);
}

long posix_file_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (handle_state(handle) == nullptr || offset < 0 || count < 0 ||
        (buffer == nullptr && count > 0) || offset > INT64_MAX - count) {
        return -1;
    }
    return read_file(handle, buffer, count, offset);
}

long posix_file_services::write(int handle, const char* buffer, long count) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    long done = 0;
    while (done < count) {
        ssize_t put = ::write(handle, buffer + done, static_cast<std::size_t>(count - done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A short count tells the caller the disk is full.
            if (done == 0) {
                return -1;
            }
            break;
        }
        done += static_cast<long>(put);
    }
    if (done > 0) {
        state->written_since = true;
    }
    return done;
}

std::int64_t posix_file_services::seek(int handle, std::int64_t offset, int origin) {
    int whence = origin == seek_start ? SEEK_SET : origin == seek_current ? SEEK_CUR : SEEK_END;
    if (handle_state(handle) == nullptr || origin < seek_start || origin > seek_end) {
        return -1;
    }
    off_t at = ::lseek(handle, static_cast<off_t>(offset), whence);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

int posix_file_services::close(int handle) {
    open_handle* state = handle_state(handle);
    if (state == nullptr) {
        return -1;
    }
    int result = 0;
    if (state->time_set && state->written_since) {
        // A time set on the handle holds at close, as the DOS service keeps it,
        // even when bytes were written after it was set.
        timespec times[2] = {
            {0, UTIME_OMIT},
            {static_cast<time_t>(state->time.seconds), static_cast<long>(state->time.nanoseconds)}};
        if (::futimens(handle, times) != 0) {
            result = -1;
        }
    }
    {
        // Out of the table before the number is free for another open.
        const std::lock_guard<std::mutex> lock(handles_lock_);
        handles_.erase(handle);
    }
    if (::close(handle) != 0) {
        result = -1;
    }
    return result;
}

int posix_file_services::get_file_time(int handle, file_time& time) {
    struct stat st {};
    if (handle_state(handle) == nullptr || ::fstat(handle, &st) != 0) {
        return -1;
    }
    time = modified_time(st);
    return 0;
}

int posix_file_services::set_file_time(int handle, const file_time& time) {
    open_handle* state = handle_state(handle);
    if (state == nullptr || time.nanoseconds < 0 || time.nanoseconds > 999999999) {
        return -1;
    }
    timespec times[2] = {{0, UTIME_OMIT},
                         {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
    if (::futimens(handle, times) != 0) {
        return -1;
    }
    state->time_set = true;
    state->written_since = false;
    state->time = time;
    return 0;
}

// As a copying tool makes a new file: the source's access bits within the umask
// (set-id bits are not copied), and writable by its owner.
bool posix_file_services::copy_mode(int source_handle, mode_t& mode) {
    open_handle* source = handle_state(source_handle);
    struct stat st {};
    if (source == nullptr) {
        return false;
    }
    if (source->described) {
        st = source->file;  // the mode as the open found it
    } else if (::fstat(source_handle, &st) != 0) {
        return false;
    }
    mode = (st.st_mode & 0777 & ~process_umask()) | S_IWUSR;
    return true;
}

int posix_file_services::copy_permissions(int source_handle, int handle) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    open_handle* state = handle_state(handle);
    if (state == nullptr || handle_state(source_handle) == nullptr) {
        return 1;
    }
    if (!state->created) {
        return 0;
    }
    mode_t wanted = 0;
    if (!copy_mode(source_handle, wanted)) {
        return 1;
    }
    return ::fchmod(handle, wanted) == 0 ? 0 : 1;
}

// The create itself is given the final bits where the host applies them as they
// are: the umask (which the bits are within already) must leave owner-write, and
// the directory must have no default access list, which would take the umask's
// place. Elsewhere the file is made private and then given its bits.
int posix_file_services::create_copy(const std::string& path, int flags, bool lfn,
                                     int source_handle, int& handle) {
    const std::lock_guard<recursive_spin_lock> hold(state_lock_);
    mode_t wanted = 0;
    if (!copy_mode(source_handle, wanted)) {
        return file_services::create_copy(path, flags, lfn, source_handle, handle);
    }
    handle = open_file(path, flags, false, lfn, &wanted);
    return give_copy_mode(handle, wanted);
}

int posix_file_services::give_copy_mode(int handle, mode_t wanted) {
    open_handle* state = handle_state(handle);
    if (state == nullptr) {
        return 1;
    }
    if (!state->created || state->mode_given) {
        return 0;
    }
    return ::fchmod(handle, wanted) == 0 ? 0 : 1;
}

bool posix_file_services::creates_with_mode(int at, const std::string& key) {
#if defined(__linux__)
    if ((process_umask() & S_IWUSR) != 0 || key.empty()) {
        return false;
    }
    // A held directory is asked through its handle.
    const std::string& host_dir = key;
    auto known = plain_mode_dirs_.find(key);
    if (known != plain_mode_dirs_.end()) {
        return known->second;
    }
    // Only file systems known to keep the bits of a create as given (a mount that
    // maps or refuses modes would let the create pass where fchmod fails).
    struct statfs about {};
    const char* acl = "system.posix_acl_default";
    const bool plain =
        (at != AT_FDCWD ? ::fstatfs(at, &about) : ::statfs(host_dir.c_str(), &about)) == 0 &&
        keeps_create_mode(about) &&
        (at != AT_FDCWD ? ::fgetxattr(at, acl, nullptr, 0)
                        : ::getxattr(host_dir.c_str(), acl, nullptr, 0)) < 0 &&
        (errno == ENODATA || errno == ENOTSUP);
    plain_mode_dirs_.emplace(key, plain);
    return plain;
#else
    (void)at;
    (void)key;
    return false;
#endif
}

}  // namespace posix

namespace {

posix::posix_file_services& posix_services() {
    static posix::posix_file_services* services = new posix::posix_file_services();  // never freed
    return *services;
}

}  // namespace

file_services& host_file_services() { return posix_services(); }

void add_test_drive(char letter, const std::string& host_root, bool long_names) {
    posix_services().paths().add_drive(letter, host_root, long_names);
}

void forget_host_state() { posix_services().paths().forget_all(); }

std::size_t host_listings_made() { return posix_services().paths().listings_made(); }

}  // namespace talvoren
