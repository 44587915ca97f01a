// File services for a run of several threads: every call of the services
// below is made under one lock, so that their caches, listings and tables see
// one call at a time. Only the calls on one open handle (read, read_at, write,
// seek, close, the handle's times and stamp, its flush) may pass it, where the
// services below allow it: the transfers are the time that the threads must
// overlap. Every call may come from any thread; a handle is used by one thread
// at a time.
#pragma once

#include <string>
#include <vector>

#include "base/spin_lock.h"
#include "fs/file_services.h"

namespace talvoren {

// Every call of the seam is forwarded: a call added to file_services must be
// added here too, or its default would run on these services instead of the
// inner ones'.
class serialized_services : public file_services {
public:
    // With `handle_calls_unlocked`, the calls on one handle go to `inner` without
    // the lock: `inner` must then let them run beside any other call on another
    // handle (the POSIX host's services do).
    serialized_services(file_services& inner, bool handle_calls_unlocked)
        : inner_(inner), handle_calls_unlocked_(handle_calls_unlocked) {}

    long read(int handle, char* buffer, long count) override;
    long read_at(int handle, std::int64_t offset, char* buffer, long count) override;
    long write(int handle, const char* buffer, long count) override;
    std::int64_t seek(int handle, std::int64_t offset, int origin) override;
    int close(int handle) override;
    int get_file_time(int handle, file_time& time) override;
    int set_file_time(int handle, const file_time& time) override;
    int get_file_stamp(int handle, file_stamp& stamp) override;
    int flush_file(int handle) override;
    bool lfn_on_drive_letter(char letter) override;
    int get_short_path(const std::string& path, std::string& out) override;
    int get_long_path(const std::string& path, std::string& out) override;
    int get_final_path(const std::string& path, std::string& out) override;
    int lfn_get_current_dir(int drive, std::string& out) override;
    int lfn_open(const std::string& path, int flags, unsigned attributes) override;
    int lfn_rename(const std::string& old_path, const std::string& new_path) override;
    int lfn_get_attributes(const std::string& path, unsigned& attributes) override;
    int lfn_set_attributes(const std::string& path, unsigned attributes) override;
    int lfn_get_write_time(const std::string& path, file_time& time) override;
    int lfn_set_write_time(const std::string& path, const file_time& time) override;
    int make_directory(const std::string& path) override;
    bool foreseeable_short_names() override;
    bool opens_unlocked() override;
    int lock_opened(int handle, const std::string& path, int flags, file_stamp& now) override;
    int find_first(const std::string& path, unsigned mask, find_record& record) override;
    int find_next(find_record& record) override;
    int lfn_find_names(const std::string& directory, std::vector<named_entry>& out) override;
    int lfn_find_named(const std::string& directory, const std::string& name,
                       std::vector<named_entry>& out) override;
    int current_drive() override;
    int current_directory(int drive, std::string& out) override;
    int set_attributes(const std::string& path, unsigned attributes) override;
    int open(const std::string& path, int flags, int permission) override;
    int delete_file(const std::string& path) override;
    int rename(const std::string& old_path, const std::string& new_path) override;
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override;
    int copy_permissions(int source_handle, int handle) override;
    int create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                    int& handle) override;
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override;
    int open_directory(const std::string& path) override;
    int open_subdirectory(int dir, const std::string& name, bool create, int& out) override;
    int close_directory(int dir) override;
    int open_in(int dir, const std::string& name, int flags, bool lfn) override;
    int create_copy_in(int dir, const std::string& name, int flags, bool lfn, int source_handle,
                       int& handle) override;
    int replace_in(int handle, int dir, const std::string& replacement, const std::string& target,
                   const file_stamp* opened) override;
    int delete_in(int dir, const std::string& name) override;
    int attributes_in(int dir, const std::string& name, unsigned& attributes) override;
    int get_identity(const std::string& path, entry_identity& out) override;
    int directory_identity(int dir, entry_identity& out) override;

private:
    file_services& inner_;
    const bool handle_calls_unlocked_;
    spin_lock lock_;  // held for one call at a time
};

}  // namespace talvoren
