/*
 * Passes file-service calls on to an inner implementation so that several threads can share it: a
 * call takes one lock, runs the inner method of the same name and hands back its result unchanged.
 * The calls that work on one already open handle (reading, writing, seeking, closing, times,
 * stamp, flush) skip the lock when handle_calls_unlocked_ is set. Calls that take a path, a drive
 * or a directory handle lock whatever the flag says. The lock covers one call, not a sequence, so
 * a caller that needs two steps kept together has to arrange that itself.
 */
#include "fs/serialized_services.h"

#include <mutex>

namespace talvoren {

long serialized_services::read(int handle, char* buffer, long count) {
    // The flag is tested before the lock is taken, so it has to keep its value while threads are
    // making calls: if it changed, a call that skipped the lock could overlap one that holds it.
    if (handle_calls_unlocked_) {
        return inner_.read(handle, buffer, count);
    }
    // The guard lives until the inner call has returned and its result is stored, so the lock is
    // given back however the call ends, by an exception too.
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.read(handle, buffer, count);
}

// The offset comes with the call, so position and read are one step; with seek and then read,
// another thread could get in between.
long serialized_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (handle_calls_unlocked_) {
        return inner_.read_at(handle, offset, buffer, count);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.read_at(handle, offset, buffer, count);
}

long serialized_services::write(int handle, const char* buffer, long count) {
    if (handle_calls_unlocked_) {
        return inner_.write(handle, buffer, count);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.write(handle, buffer, count);
}

// The lock ends with the seek. If one thread seeks to 100 and another then seeks the same handle
// to 0, the first thread's next read starts at 0, so threads sharing a handle must agree on its
// position.
std::int64_t serialized_services::seek(int handle, std::int64_t offset, int origin) {
    if (handle_calls_unlocked_) {
        return inner_.seek(handle, offset, origin);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.seek(handle, offset, origin);
}

// With the flag set, nothing here keeps a close apart from a read still running on the same
// handle; that order has to come from the callers or the inner services.
int serialized_services::close(int handle) {
    if (handle_calls_unlocked_) {
        return inner_.close(handle);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.close(handle);
}

int serialized_services::get_file_time(int handle, file_time& time) {
    if (handle_calls_unlocked_) {
        return inner_.get_file_time(handle, time);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_file_time(handle, time);
}

int serialized_services::set_file_time(int handle, const file_time& time) {
    if (handle_calls_unlocked_) {
        return inner_.set_file_time(handle, time);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.set_file_time(handle, time);
}

int serialized_services::get_file_stamp(int handle, file_stamp& stamp) {
    if (handle_calls_unlocked_) {
        return inner_.get_file_stamp(handle, stamp);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_file_stamp(handle, stamp);
}

// The POSIX layer repeats the sync while signals interrupt it, so on the locked path other locked
// calls wait for the disk as well.
int serialized_services::flush_file(int handle) {
    if (handle_calls_unlocked_) {
        return inner_.flush_file(handle);
    }
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.flush_file(handle);
}
// From here on the lock is taken whatever the flag says, for plain questions too: lookups by name
// rest on state shared between calls, such as the directory listings the POSIX layer keeps and
// edits when it replaces a file.
bool serialized_services::lfn_on_drive_letter(char letter) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_on_drive_letter(letter);
}

int serialized_services::get_short_path(const std::string& path, std::string& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_short_path(path, out);
}

int serialized_services::get_long_path(const std::string& path, std::string& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_long_path(path, out);
}

int serialized_services::get_final_path(const std::string& path, std::string& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_final_path(path, out);
}

int serialized_services::lfn_get_current_dir(int drive, std::string& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_get_current_dir(drive, out);
}

int serialized_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_open(path, flags, attributes);
}

int serialized_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_rename(old_path, new_path);
}

int serialized_services::lfn_get_attributes(const std::string& path, unsigned& attributes) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_get_attributes(path, attributes);
}

// Reading the attributes, changing a bit and setting them takes two locked calls; a change another
// thread makes between them is overwritten.
int serialized_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_set_attributes(path, attributes);
}

int serialized_services::lfn_get_write_time(const std::string& path, file_time& time) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_get_write_time(path, time);
}

int serialized_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_set_write_time(path, time);
}

int serialized_services::make_directory(const std::string& path) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.make_directory(path);
}

bool serialized_services::foreseeable_short_names() {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.foreseeable_short_names();
}

int serialized_services::lock_opened(int handle, const std::string& path, int flags,
                                     file_stamp& now) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lock_opened(handle, path, flags, now);
}

// The answer is only passed on: open, lfn_open and open_in of this class take the lock even where
// it is true.
bool serialized_services::opens_unlocked() {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.opens_unlocked();
}

int serialized_services::find_first(const std::string& path, unsigned mask, find_record& record) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.find_first(path, mask, record);
}

// One step of a search is locked, not the whole search, so files may be created or deleted through
// this object between two steps.
int serialized_services::find_next(find_record& record) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.find_next(record);
}

int serialized_services::lfn_find_names(const std::string& directory,
                                        std::vector<named_entry>& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_find_names(directory, out);
}

int serialized_services::lfn_find_named(const std::string& directory, const std::string& name,
                                        std::vector<named_entry>& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.lfn_find_named(directory, name, out);
}

int serialized_services::current_drive() {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.current_drive();
}

int serialized_services::current_directory(int drive, std::string& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.current_directory(drive, out);
}

int serialized_services::set_attributes(const std::string& path, unsigned attributes) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.set_attributes(path, attributes);
}

int serialized_services::open(const std::string& path, int flags, int permission) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.open(path, flags, permission);
}

int serialized_services::delete_file(const std::string& path) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.delete_file(path);
}

int serialized_services::rename(const std::string& old_path, const std::string& new_path) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.rename(old_path, new_path);
}

// The lock is held for the whole list. The POSIX layer stops at the first path it cannot flush: if
// the second of three fails, the result is -1 with failed set to 1, and the third is not tried. On
// success failed is left as it was.
int serialized_services::flush_directories(const std::vector<std::string>& paths,
                                           std::size_t& failed) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.flush_directories(paths, failed);
}

// Works on open handles alone, yet does not follow the flag: it locks in either case.
int serialized_services::copy_permissions(int source_handle, int handle) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.copy_permissions(source_handle, handle);
}

int serialized_services::create_copy(const std::string& path, int flags, bool lfn,
                                     int source_handle, int& handle) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.create_copy(path, flags, lfn, source_handle, handle);
}

// The checks on the target and the rename run under one hold of the lock, so no other locked call
// changes the names in between. In the POSIX layer a null opened skips the comparison with the
// opened file's stamp.
int serialized_services::replace_file(int handle, const std::string& replacement,
                                      const std::string& target, const file_stamp* opened) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.replace_file(handle, replacement, target, opened);
}

int serialized_services::open_directory(const std::string& path) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.open_directory(path);
}

int serialized_services::open_subdirectory(int dir, const std::string& name, bool create,
                                           int& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.open_subdirectory(dir, name, create, out);
}

// The lock is not kept between open_directory, the calls that use dir and this one, so a caller
// must not close dir while another thread may still use it.
int serialized_services::close_directory(int dir) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.close_directory(dir);
}

int serialized_services::open_in(int dir, const std::string& name, int flags, bool lfn) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.open_in(dir, name, flags, lfn);
}

int serialized_services::create_copy_in(int dir, const std::string& name, int flags, bool lfn,
                                        int source_handle, int& handle) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.create_copy_in(dir, name, flags, lfn, source_handle, handle);
}

// Both names are looked up in the one directory dir. The POSIX layer refuses a target that is a
// link here, while replace_file follows it and replaces the file it names.
int serialized_services::replace_in(int handle, int dir, const std::string& replacement,
                                    const std::string& target, const file_stamp* opened) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.replace_in(handle, dir, replacement, target, opened);
}

int serialized_services::delete_in(int dir, const std::string& name) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.delete_in(dir, name);
}

int serialized_services::attributes_in(int dir, const std::string& name, unsigned& attributes) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.attributes_in(dir, name, attributes);
}

int serialized_services::get_identity(const std::string& path, entry_identity& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.get_identity(path, out);
}

int serialized_services::directory_identity(int dir, entry_identity& out) {
    const std::lock_guard<spin_lock> hold(lock_);
    return inner_.directory_identity(dir, out);
}
}  // namespace talvoren
