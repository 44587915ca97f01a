// The file services the tool uses, in DOS terms: DOS paths (drive letter, colon,
// backslashes), short 8.3 names for the plain services, long names through the
// lfn_* services. No host type crosses this interface; the host implementation is
// chosen at build time (fs/posix/file_services on POSIX, fs/win/file_services on Windows).
//
// Conventions: operations answer with small numbers. Handles are non-negative
// ints, -1 on failure. The lfn_* operations and the other int-returning
// operations answer 0 on success and non-zero on failure; questions answer with
// a bool. Nothing throws. No host notion (types, error numbers, search state)
// crosses the interface, so that each host carries it out in its own way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvoren {

// Open flags, combined by OR, for open() and lfn_open().
enum open_flags : int {
    open_read = 0x0001,
    open_write = 0x0002,
    open_read_write = 0x0004,
    share_deny_all = 0x0010,
    share_deny_write = 0x0020,
    share_deny_read = 0x0030,
    share_deny_none = 0x0040,
    open_no_inherit = 0x0080,
    open_create = 0x0100,
    open_truncate = 0x0200,
    open_append = 0x0800,
    open_binary = 0x8000,
    // Not a DOS flag: the open fails when the path's last component is a symbolic
    // link, instead of following it. For names the tool owns (its temporary file),
    // so that a link placed there cannot redirect the writing to another file.
    open_no_follow = 0x10000,
    // Not a DOS flag: a file this open creates is readable and writable by its
    // owner only, until replace_file or copy_permissions gives it its final bits.
    open_private = 0x20000,
    // Not a DOS flag: the name is the tool's own temporary file, which is never
    // written into as found. The open fails when a symbolic link, anything but a
    // plain file, a file of more than one link, a read-only file or a file another
    // handle holds is there; an unused plain file is removed, its lock taken
    // first, and a new file is created in its place (as with open_private).
    open_temporary = 0x40000,
    // Not a DOS flag: a read that goes ahead of the run. With open_read only: the
    // open takes no lock of the host and so stands in the way of no other open of
    // the file. Only services whose opens_unlocked() is true serve it.
    open_unlocked = 0x80000,
};

// Permission argument of open() for a file it creates.
enum create_permission : int {
    permit_write = 0x0080,
    permit_read = 0x0100,
};

// File attribute bits, as the directory search reports them and as its masks.
enum file_attribute : unsigned {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_volume = 0x08,
    attr_directory = 0x10,
    attr_archive = 0x20,
    // The entry is a link (a symbolic link or another reparse point): a walk of
    // directories does not follow it.
    attr_link = 0x400,
};

enum seek_origin : int { seek_start = 0, seek_current = 1, seek_end = 2 };

// A file's last-write time, carried from one file to another unchanged.
struct file_time {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

// What a file is and how it stood when described: which file (device and file
// id) and the state of its content (size, last-write and status-change times).
// Two descriptions of one file that is not changed between them are equal.
struct file_stamp {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::int64_t size = 0;
    file_time modified;
    file_time changed;
};

bool operator==(const file_stamp& a, const file_stamp& b);
inline bool operator!=(const file_stamp& a, const file_stamp& b) { return !(a == b); }

// replace_file's answers besides 0.
enum replace_result : int {
    replace_failed = 1,     // nothing changed
    replace_not_opened = 2  // the target is not the file `opened` described: nothing
                            // replaced, the replacement removed
};

// Where a directory search stands: each host keeps its own kind of cursor
// behind this, and releases what it holds when the cursor goes.
class find_cursor {
public:
    virtual ~find_cursor() = default;
};

// One directory search, kept by the caller between find_first and find_next.
// The caller reads `attributes` and `short_name` of the entry found.
struct find_record {
    unsigned attributes = 0;              // attr_* bits
    std::string short_name;               // 8.3 form, "NAME.EXT" or "NAME"
    std::unique_ptr<find_cursor> cursor;  // the host's; callers leave it alone
};

// One entry of a listing by names (lfn_find_names).
struct named_entry {
    std::string short_name;  // 8.3 form, as find_first gives it
    std::string long_name;   // as get_long_path gives its last component
};

// What tells one directory entry from every other on the host, whichever path
// reaches it (on POSIX its device and inode).
struct entry_identity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};

class file_services {
public:
    virtual ~file_services() = default;

    // --- long-name availability ---
    // Whether the drive of that letter (either case) offers the long-name services.
    virtual bool lfn_on_drive_letter(char letter) = 0;
    // Whether the drive of `path` (the letter before its first colon, when that
    // colon is not the first character; else the current drive) offers long names.
    bool lfn_on_drive(const std::string& path);
    // As lfn_on_drive_letter for drive `number`: 1 = A, 0 = the current drive.
    bool lfn_on_drive_number(int number);

    // --- long-file-name services (fail on a drive without long names) ---
    // Full short (8.3) form of an existing path: drive, colon, leading backslash.
    virtual int get_short_path(const std::string& path, std::string& out) = 0;
    // Full long form of an existing path.
    virtual int get_long_path(const std::string& path, std::string& out) = 0;
    // Full long form of the file that the existing `path` leads to, every link on
    // the way and at its end followed: the file a replace through that name
    // writes. Fails where that file has no DOS path. The default gives
    // get_long_path's answer, for services without links.
    virtual int get_final_path(const std::string& path, std::string& out);
    // Current directory of `drive` (0 = current, 1 = A) in long form.
    virtual int lfn_get_current_dir(int drive, std::string& out) = 0;
    // Extended open/create with the open_flags above; `attributes` apply to a file
    // it creates. Returns a handle or -1.
    virtual int lfn_open(const std::string& path, int flags, unsigned attributes) = 0;
    virtual int lfn_rename(const std::string& old_path, const std::string& new_path) = 0;
    // Attributes (attr_* bits) and last-write time of an existing entry by its
    // path. Only the read-only bit of a new set of attributes has an effect.
    virtual int lfn_get_attributes(const std::string& path, unsigned& attributes) = 0;
    virtual int lfn_set_attributes(const std::string& path, unsigned attributes) = 0;
    virtual int lfn_get_write_time(const std::string& path, file_time& time) = 0;
    virtual int lfn_set_write_time(const std::string& path, const file_time& time) = 0;
    // Creates the directory `path`, its final component as written (on a drive
    // without long names it must be a valid 8.3 name). Fails when the parent does
    // not exist or an entry of that name does.
    virtual int make_directory(const std::string& path) = 0;

    // Whether a file these services create takes its short name by the rules of
    // fs/short_names.h beside the short names its directory holds, renumbering
    // none, so that a run can foresee it. The default: no, the system makes its
    // own.
    virtual bool foreseeable_short_names();
    // Whether these services serve open_unlocked and lock_opened. The default: no.
    virtual bool opens_unlocked();
    // Takes on `handle`, which an open with open_unlocked gave, the lock that an
    // open of `path` with `flags` (open_read and a sharing mode) would take now,
    // when `path` still leads to the file open on `handle`: 0 and `now` set to
    // the file as it stands (as get_file_stamp tells it), or failure with nothing
    // taken. The default fails.
    virtual int lock_opened(int handle, const std::string& path, int flags, file_stamp& now);

    // --- plain services ---
    // First entry of the directory that matches the DOS pattern of `path` (on its
    // short name) and whose attributes fit `mask`. 0 and `record` filled, or failure.
    virtual int find_first(const std::string& path, unsigned mask, find_record& record) = 0;
    // Next entry of the search, or failure when there is none.
    virtual int find_next(find_record& record) = 0;
    // Every entry of the directory `directory` (a DOS path ending in a backslash,
    // or a drive and colon) with its short and long name, in the order find_first
    // delivers them, and without asking for its attributes: directories and
    // entries a search would not deliver may be among them, so a caller checks
    // those it keeps (find_first with the entry's short name). 0, or failure on a
    // drive without long names or for no such directory. The default lists
    // through this object's find_first and get_long_path; a host that knows the
    // names already answers without a call per entry.
    virtual int lfn_find_names(const std::string& directory, std::vector<named_entry>& out);
    // The entries of lfn_find_names(directory) that the file name `name`, which
    // holds no wildcard, can select (name_can_select of fs/dos_names.h, by short
    // or by long name), in the same order and with the same short names; 0, or
    // failure where lfn_find_names fails. The default filters lfn_find_names; a
    // host that can find them without listing the directory does so.
    virtual int lfn_find_named(const std::string& directory, const std::string& name,
                               std::vector<named_entry>& out);
    // The current drive, 0 = A.
    virtual int current_drive() = 0;
    // Current directory of `drive` (0 = current, 1 = A), short form, without drive
    // and without leading backslash (empty for the root). Fails for no such drive.
    virtual int current_directory(int drive, std::string& out) = 0;
    virtual int set_attributes(const std::string& path, unsigned attributes) = 0;
    // Plain open/create with the open_flags above and a create_permission for a
    // file it creates. Returns a handle or -1.
    virtual int open(const std::string& path, int flags, int permission) = 0;
    // Bytes read (0 at end of file) or -1.
    virtual long read(int handle, char* buffer, long count) = 0;
    // Bytes written or -1.
    virtual long write(int handle, const char* buffer, long count) = 0;
    // New position or -1.
    virtual std::int64_t seek(int handle, std::int64_t offset, int origin) = 0;
    // Bytes read from `offset` (counted from the start of the file; 0 at or behind
    // its end; fewer than asked only where the file ends) or -1. The handle's
    // position afterwards is not defined: a caller
    // keeps its own offset. The default seeks and then reads through this object's
    // own seek and read; a host with positioned reads does it in one call.
    virtual long read_at(int handle, std::int64_t offset, char* buffer, long count);
    // Writes all `size` bytes, in as many calls of write as it takes; false when a
    // call fails or writes nothing (a full disk).
    bool write_all(int handle, const char* data, std::size_t size);
    virtual int close(int handle) = 0;
    virtual int delete_file(const std::string& path) = 0;
    virtual int rename(const std::string& old_path, const std::string& new_path) = 0;
    virtual int get_file_time(int handle, file_time& time) = 0;
    virtual int set_file_time(int handle, const file_time& time) = 0;
    // Describes the file open on `handle` as it stands now.
    virtual int get_file_stamp(int handle, file_stamp& stamp) = 0;
    // Makes the bytes written through `handle` durable: they reach the disk before
    // this returns (as far as the host can tell). 0 or failure.
    virtual int flush_file(int handle) = 0;
    // Makes the entries of the directories that hold each of `paths` durable: the
    // directory of each entry and, where the entry is a symbolic link, that of the
    // file it names. Each directory once. 0, or the failure and `failed` set to
    // the index of the first path whose directory could not be made durable. A
    // host whose directories cannot be flushed does nothing and answers 0.
    virtual int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) = 0;

    // Gives the file that `handle`'s open created the host permission bits that a
    // copy of the file open on `source_handle` gets (on POSIX the source's bits
    // less the umask, owner-write added). A file that existed keeps its own.
    virtual int copy_permissions(int source_handle, int handle) = 0;
    // Opens `path` with `flags` (holding open_create and open_private) through
    // lfn_open when `lfn`, else through open with permit_write, and gives a file it
    // creates the bits of copy_permissions(source_handle, ...). Sets `handle` to
    // the handle or -1; returns 0, or 1 when the open or the permissions failed
    // (a handle the open gave stays open). The default makes those two calls; a
    // host may give a new file its bits in the create itself.
    virtual int create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                            int& handle);

    // Replaces the file `target` by the file open on `handle`, which `replacement`
    // names, in one step, so that the target's name never holds no file. The new
    // file gets the target's host permission bits (not read-only), owner and group
    // through the handle; a link target is written through to the file it names.
    // The handle stays open, its sharing lock held; the caller closes it. On
    // failure (replace_failed) nothing changes. With `opened`, the target (through
    // a link: the file it names) must still be the file that `opened` described,
    // unchanged, checked from the directory it is renamed into just before the
    // rename; where it is not, nothing is replaced, the replacement is removed (as
    // long as its name still names the handle's file) and replace_not_opened is
    // the answer.
    virtual int replace_file(int handle, const std::string& replacement, const std::string& target,
                             const file_stamp* opened) = 0;

    // --- directories held open ---
    // A held directory is reached from its handle, not by its path again, so that
    // a link or a rename swapped in on the way once it was opened cannot send the
    // names below it elsewhere. Its handles are not file handles. The defaults
    // remember the DOS path and act by paths, refusing a link at a name where
    // the search reports attr_link; a host that can hold directories does so.

    // Holds the existing directory `path` (a link on the way is followed: the
    // caller chose the path). A handle or -1; the default remembers the path
    // without looking, so that a missing one fails the services below it.
    virtual int open_directory(const std::string& path);
    // Holds the subdirectory `name` (one component) of the directory held on
    // `dir`, made first when there is none and `create`. 0 and `out` set; 1 when
    // there is no entry of that name (never with `create`); 2 when the entry is a
    // link or no directory, or could not be made.
    virtual int open_subdirectory(int dir, const std::string& name, bool create, int& out);
    virtual int close_directory(int dir);
    // As lfn_open (when `lfn`) or open with permit_write of `name` in the
    // directory held on `dir`; the open fails at a link instead of following it.
    virtual int open_in(int dir, const std::string& name, int flags, bool lfn);
    // As create_copy of `name` in the directory held on `dir`, failing at a link.
    virtual int create_copy_in(int dir, const std::string& name, int flags, bool lfn,
                               int source_handle, int& handle);
    // As replace_file of the entries `replacement` and `target` of the directory
    // held on `dir`; a link at `target` is refused, never written through (with
    // `opened`: replace_not_opened, the replacement removed).
    virtual int replace_in(int handle, int dir, const std::string& replacement,
                           const std::string& target, const file_stamp* opened);
    // As delete_file of the entry `name` of the directory held on `dir` (a link
    // there is removed itself, as delete_file removes one).
    virtual int delete_in(int dir, const std::string& name);
    // 0 when `name` is an entry of the directory held on `dir`, with its attr_*
    // bits as a search gives them, except that a link is not followed: attr_link
    // alone then. Non-zero when there is no such entry.
    virtual int attributes_in(int dir, const std::string& name, unsigned& attributes);

    // The identity of the existing entry `path` (a link followed), or of the
    // directory held on `dir`; non-zero where the host cannot tell it (the
    // defaults).
    virtual int get_identity(const std::string& path, entry_identity& out);
    virtual int directory_identity(int dir, entry_identity& out);

private:
    // The DOS paths (ending in a backslash) of the defaults' held directories.
    std::vector<std::string> held_paths_;
    const std::string* held_path(int dir) const;
};

// Forwards every call to another file_services; tests override single calls to
// inject failures. read_at, lfn_find_names, lfn_find_named, create_copy and the
// services of held directories are not forwarded: a wrapper's go through its own
// seek and read, find_first and get_long_path, open and copy_permissions, and the
// paths of its directories, so that faults injected there reach them too.
class file_services_wrapper : public file_services {
public:
    explicit file_services_wrapper(file_services* target) : target_(target) {}
    file_services* target() const { return target_; }

    bool lfn_on_drive_letter(char letter) override { return target_->lfn_on_drive_letter(letter); }
    int get_short_path(const std::string& path, std::string& out) override {
        return target_->get_short_path(path, out);
    }
    int get_long_path(const std::string& path, std::string& out) override {
        return target_->get_long_path(path, out);
    }
    int get_final_path(const std::string& path, std::string& out) override {
        return target_->get_final_path(path, out);
    }
    int lfn_get_current_dir(int drive, std::string& out) override {
        return target_->lfn_get_current_dir(drive, out);
    }
    int lfn_open(const std::string& path, int flags, unsigned attributes) override {
        return target_->lfn_open(path, flags, attributes);
    }
    int lfn_rename(const std::string& old_path, const std::string& new_path) override {
        return target_->lfn_rename(old_path, new_path);
    }
    int lfn_get_attributes(const std::string& path, unsigned& attributes) override {
        return target_->lfn_get_attributes(path, attributes);
    }
    int lfn_set_attributes(const std::string& path, unsigned attributes) override {
        return target_->lfn_set_attributes(path, attributes);
    }
    int lfn_get_write_time(const std::string& path, file_time& time) override {
        return target_->lfn_get_write_time(path, time);
    }
    int lfn_set_write_time(const std::string& path, const file_time& time) override {
        return target_->lfn_set_write_time(path, time);
    }
    int make_directory(const std::string& path) override { return target_->make_directory(path); }
    bool foreseeable_short_names() override { return target_->foreseeable_short_names(); }
    int find_first(const std::string& path, unsigned mask, find_record& record) override {
        return target_->find_first(path, mask, record);
    }
    int find_next(find_record& record) override { return target_->find_next(record); }
    int current_drive() override { return target_->current_drive(); }
    int current_directory(int drive, std::string& out) override {
        return target_->current_directory(drive, out);
    }
    int set_attributes(const std::string& path, unsigned attributes) override {
        return target_->set_attributes(path, attributes);
    }
    int open(const std::string& path, int flags, int permission) override {
        return target_->open(path, flags, permission);
    }
    long read(int handle, char* buffer, long count) override {
        return target_->read(handle, buffer, count);
    }
    long write(int handle, const char* buffer, long count) override {
        return target_->write(handle, buffer, count);
    }
    std::int64_t seek(int handle, std::int64_t offset, int origin) override {
        return target_->seek(handle, offset, origin);
    }
    int close(int handle) override { return target_->close(handle); }
    int delete_file(const std::string& path) override { return target_->delete_file(path); }
    int rename(const std::string& old_path, const std::string& new_path) override {
        return target_->rename(old_path, new_path);
    }
    int get_file_time(int handle, file_time& time) override {
        return target_->get_file_time(handle, time);
    }
    int set_file_time(int handle, const file_time& time) override {
        return target_->set_file_time(handle, time);
    }
    int get_file_stamp(int handle, file_stamp& stamp) override {
        return target_->get_file_stamp(handle, stamp);
    }
    int flush_file(int handle) override { return target_->flush_file(handle); }
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override {
        return target_->flush_directories(paths, failed);
    }
    int copy_permissions(int source_handle, int handle) override {
        return target_->copy_permissions(source_handle, handle);
    }
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override {
        return target_->replace_file(handle, replacement, target, opened);
    }

private:
    file_services* target_;
};

// The services of this run: the host's own (fs/host.h) unless a test installed
// others.
file_services& fs();
// Installs `services` for the rest of the run (nullptr restores the host's).
void set_fs(file_services* services);

}  // namespace talvoren
