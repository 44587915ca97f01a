/*
 * Forwards file_services calls to a wrapped target, entering each in a tally under its method's
 * name and answering with a failure value when a planned fault falls on it. Most overrides ask
 * fails, which counts the call and checks it against the fault plan under one lock; a hit returns
 * without reaching the target, except in close. The lock is let go before the target runs, so
 * threads can overlap there and composite operations can come back into this object without
 * deadlock. Faults are matched by call number, so a plan depends on the tally at the time it is
 * made.
 */
#include "doubles/recording_services.h"

#include "fs/host.h"

namespace talvoren::test {

recording_services::recording_services() : recording_services(&host_file_services()) {}
recording_services::recording_services(file_services* target) : file_services_wrapper(target) {}

// Uses find and not the index operator, so a name that was never called reads as 0 and gains no
// entry in the tally.
int recording_services::calls(const std::string& operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

int recording_services::failures(const std::string& operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = failures_.find(operation);
    return it == failures_.end() ? 0 : it->second;
}

// One fault is held per operation, so a second plan for the same name replaces the first. The
// tally is not reset: after 3 reads, nth 2 with once no longer matches, while nth 2 with
// from_then_on fails read 4 and those after it.
void recording_services::fail(const std::string& operation, int nth, fault_mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[operation] = fault{nth, mode};
}

void recording_services::fail_from_next(const std::string& operation) {
    // calls and fail each take the lock in turn, since the mutex is not recursive. Another thread
    // may get a call in between: with 4 calls counted nth is 5, and if call 5 slips through,
    // from_then_on still catches call 6.
    fail(operation, calls(operation) + 1, fault_mode::from_then_on);
}

// Both tallies stay as they are, so failures still tells how often the fault was hit. An operation
// without a fault is left alone.
void recording_services::stop_failing(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = faults_.find(operation);
    if (it != faults_.end())
        faults_.erase(it);
}

void recording_services::stop_failing() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// For operations that are counted but never failed. It takes the lock itself, so code that already
// holds it must use count_locked.
int recording_services::count(const char* operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_locked(operation);
}

// The caller must hold mutex_. Returns the number of this call, counted from 1.
int recording_services::count_locked(const char* operation) {
    // Looked up by the name as it stands: no string is made for a call.
    auto counted = calls_.find(operation);
    // A string is built only the first time a name is seen; the entry starts at 0 so that the
    // increment below makes it 1.
    if (counted == calls_.end())
        counted = calls_.emplace(operation, 0).first;
    return ++counted->second;
}

// Counting and looking up the fault share one lock, so two threads never get the same call number
// and a once fault hits a single call between resets of the tally.
bool recording_services::fails(const char* operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int call = count_locked(operation);
    auto it = faults_.find(operation);
    if (it == faults_.end())
        return false;
    // The reference into the map holds because stop_failing needs the same lock to erase the
    // entry.
    const fault& f = it->second;
    // With nth 3, once fails call 3 alone, and from_then_on fails calls 3, 4, 5 and so on.
    const bool failing = f.mode == fault_mode::once ? call == f.nth : call >= f.nth;
    if (failing)
        ++failures_[operation];
    return failing;
}

bool recording_services::lfn_on_drive_letter(char letter) {
    count("lfn_on_drive_letter");
    return file_services_wrapper::lfn_on_drive_letter(letter);
}
int recording_services::get_short_path(const std::string& path, std::string& out) {
    // On a planned failure the target is not asked and out keeps what the caller had in it; the
    // other overrides with this shape behave alike.
    return fails("get_short_path") ? 1 : file_services_wrapper::get_short_path(path, out);
}
int recording_services::get_long_path(const std::string& path, std::string& out) {
    return fails("get_long_path") ? 1 : file_services_wrapper::get_long_path(path, out);
}
int recording_services::get_final_path(const std::string& path, std::string& out) {
    return fails("get_final_path") ? 1 : file_services_wrapper::get_final_path(path, out);
}
int recording_services::lfn_get_current_dir(int drive, std::string& out) {
    return fails("lfn_get_current_dir") ? 1
                                        : file_services_wrapper::lfn_get_current_dir(drive, out);
}
int recording_services::lfn_open(const std::string& path, int flags, unsigned attributes) {
    return fails("lfn_open") ? -1 : file_services_wrapper::lfn_open(path, flags, attributes);
}
int recording_services::lfn_rename(const std::string& old_path, const std::string& new_path) {
    return fails("lfn_rename") ? 1 : file_services_wrapper::lfn_rename(old_path, new_path);
}
int recording_services::lfn_get_attributes(const std::string& path, unsigned& attributes) {
    return fails("lfn_get_attributes")
               ? 1
               : file_services_wrapper::lfn_get_attributes(path, attributes);
}
int recording_services::lfn_set_attributes(const std::string& path, unsigned attributes) {
    return fails("lfn_set_attributes")
               ? 1
               : file_services_wrapper::lfn_set_attributes(path, attributes);
}
int recording_services::lfn_get_write_time(const std::string& path, file_time& time) {
    return fails("lfn_get_write_time") ? 1 : file_services_wrapper::lfn_get_write_time(path, time);
}
int recording_services::lfn_set_write_time(const std::string& path, const file_time& time) {
    return fails("lfn_set_write_time") ? 1 : file_services_wrapper::lfn_set_write_time(path, time);
}
int recording_services::make_directory(const std::string& path) {
    return fails("make_directory") ? 1 : file_services_wrapper::make_directory(path);
}
bool recording_services::foreseeable_short_names() {
    count("foreseeable_short_names");
    return file_services_wrapper::foreseeable_short_names();
}
bool recording_services::opens_unlocked() {
    count("opens_unlocked");
    return target()->opens_unlocked();
}
int recording_services::lock_opened(int handle, const std::string& path, int flags,
                                    file_stamp& now) {
    // A planned failure leaves now unwritten and does not close the handle, which the caller still
    // has to do.
    return fails("lock_opened") ? 1 : target()->lock_opened(handle, path, flags, now);
}
int recording_services::find_first(const std::string& path, unsigned mask, find_record& record) {
    return fails("find_first") ? 1 : file_services_wrapper::find_first(path, mask, record);
}
int recording_services::find_next(find_record& record) {
    return fails("find_next") ? 1 : file_services_wrapper::find_next(record);
}
int recording_services::lfn_find_names(const std::string& directory,
                                       std::vector<named_entry>& out) {
    if (fails("lfn_find_names"))
        return 1;
    // The qualified call runs the base class's version on this object, so the virtual calls it
    // makes land in the overrides here and are counted and failed in their turn. This needs the
    // lock to be free again, as it is once fails has returned.
    return direct_composites ? target()->lfn_find_names(directory, out)
                             : file_services::lfn_find_names(directory, out);
}
int recording_services::lfn_find_named(const std::string& directory, const std::string& name,
                                       std::vector<named_entry>& out) {
    if (fails("lfn_find_named"))
        return 1;
    return direct_composites ? target()->lfn_find_named(directory, name, out)
                             : file_services::lfn_find_named(directory, name, out);
}
int recording_services::current_drive() {
    count("current_drive");
    return file_services_wrapper::current_drive();
}
int recording_services::current_directory(int drive, std::string& out) {
    return fails("current_directory") ? 1 : file_services_wrapper::current_directory(drive, out);
}
int recording_services::set_attributes(const std::string& path, unsigned attributes) {
    return fails("set_attributes") ? 1 : file_services_wrapper::set_attributes(path, attributes);
}
int recording_services::open(const std::string& path, int flags, int permission) {
    return fails("open") ? -1 : file_services_wrapper::open(path, flags, permission);
}
long recording_services::read(int handle, char* buffer, long count) {
    // The parameter count hides the member function of that name, but the call is counted inside
    // fails. The failure is -1 because 0 is a valid count, as at the end of a file.
    return fails("read") ? -1 : file_services_wrapper::read(handle, buffer, count);
}
long recording_services::write(int handle, const char* buffer, long count) {
    return fails("write") ? -1 : file_services_wrapper::write(handle, buffer, count);
}
std::int64_t recording_services::seek(int handle, std::int64_t offset, int origin) {
    return fails("seek") ? -1 : file_services_wrapper::seek(handle, offset, origin);
}
long recording_services::read_at(int handle, std::int64_t offset, char* buffer, long count) {
    if (fails("read_at"))
        return -1;
    return direct_composites ? target()->read_at(handle, offset, buffer, count)
                             : file_services::read_at(handle, offset, buffer, count);
}
int recording_services::close(int handle) {
    // The target closes first, so a planned failure leaks no handle in it; the caller sees -1
    // although the handle is already gone. Without a fault the target's own result is passed on.
    const int result = file_services_wrapper::close(handle);
    return fails("close") ? -1 : result;
}
int recording_services::delete_file(const std::string& path) {
    return fails("delete_file") ? 1 : file_services_wrapper::delete_file(path);
}
int recording_services::rename(const std::string& old_path, const std::string& new_path) {
    return fails("rename") ? 1 : file_services_wrapper::rename(old_path, new_path);
}
int recording_services::get_file_time(int handle, file_time& time) {
    return fails("get_file_time") ? 1 : file_services_wrapper::get_file_time(handle, time);
}
int recording_services::set_file_time(int handle, const file_time& time) {
    return fails("set_file_time") ? 1 : file_services_wrapper::set_file_time(handle, time);
}
int recording_services::get_file_stamp(int handle, file_stamp& stamp) {
    return fails("get_file_stamp") ? 1 : file_services_wrapper::get_file_stamp(handle, stamp);
}
int recording_services::flush_file(int handle) {
    return fails("flush_file") ? 1 : file_services_wrapper::flush_file(handle);
}
int recording_services::flush_directories(const std::vector<std::string>& paths,
                                          std::size_t& failed) {
    if (fails("flush_directories")) {
        // The target that would fill failed is not called, so it is set here and the caller does
        // not read a stale value.
        failed = 0;
        return 1;
    }
    return file_services_wrapper::flush_directories(paths, failed);
}
int recording_services::copy_permissions(int source_handle, int handle) {
    return fails("copy_permissions")
               ? 1
               : file_services_wrapper::copy_permissions(source_handle, handle);
}
int recording_services::create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                                    int& handle) {
    if (fails("create_copy")) {
        // Nothing has been opened at this point, so the caller gets no handle that it could take
        // for one to close.
        handle = -1;
        return 1;
    }
    // By default a fault on copy_permissions can strike in the middle of the copy, after the open.
    // With direct_composites set, only a fault planned for create_copy itself applies, as the
    // steps inside the target do not pass through here.
    return direct_composites ? target()->create_copy(path, flags, lfn, source_handle, handle)
                             : file_services::create_copy(path, flags, lfn, source_handle, handle);
}
int recording_services::replace_file(int handle, const std::string& replacement,
                                     const std::string& target, const file_stamp* opened) {
    // A planned failure comes before the target does anything, so both the replacement and the
    // target file stay as they were.
    return fails("replace_file")
               ? 1
               : file_services_wrapper::replace_file(handle, replacement, target, opened);
}

}  // namespace talvoren::test
