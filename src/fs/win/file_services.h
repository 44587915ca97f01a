// The file services carried out by Win32 itself: the system keeps short names,
// case-blind lookup and sharing modes; the layer maps the DOS flags onto them and
// adds what DOS promises beyond the system (read-only refused to every writer,
// a handle's time held at close, replace in one step). Internal to src/fs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fs/file_services.h"
#include "fs/win/paths.h"

namespace talvoren::win {

class win_file_services : public file_services {
public:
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
    int find_first(const std::string& path, unsigned mask, find_record& record) override;
    int find_next(find_record& record) override;
    int current_drive() override;
    int current_directory(int drive, std::string& out) override;
    int set_attributes(const std::string& path, unsigned attributes) override;
    int open(const std::string& path, int flags, int permission) override;
    long read(int handle, char* buffer, long count) override;
    long read_at(int handle, std::int64_t offset, char* buffer, long count) override;
    long write(int handle, const char* buffer, long count) override;
    std::int64_t seek(int handle, std::int64_t offset, int origin) override;
    int close(int handle) override;
    int delete_file(const std::string& path) override;
    int rename(const std::string& old_path, const std::string& new_path) override;
    int get_file_time(int handle, file_time& time) override;
    int set_file_time(int handle, const file_time& time) override;
    int copy_permissions(int source_handle, int handle) override;
    int get_file_stamp(int handle, file_stamp& stamp) override;
    int flush_file(int handle) override;
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override;
    // The volume's serial number and the file index of the entry a path names
    // (a link or junction followed).
    int get_identity(const std::string& path, entry_identity& out) override;
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override;

private:
    struct open_handle {
        HANDLE file = INVALID_HANDLE_VALUE;
        bool private_file = false;  // created readable by its owner only
        bool time_set = false;      // a last-write time was put on the handle
        FILETIME time{};
    };

    int open_file(const std::string& path, int flags, bool read_only_when_created, bool lfn);
    HANDLE create_temporary(const std::wstring& host, DWORD access, DWORD attributes);
    int rename_entry(const std::string& old_path, const std::string& new_path, bool lfn);
    int directory_of(int drive, bool lfn, std::string& out);
    int full_form(const std::string& path, bool long_form, std::string& out);
    bool full_form_of(const win_path& where, bool long_form, std::string& out);
    int add_handle(HANDLE file, bool private_file = false);
    open_handle* handle_state(int handle);
    // The layer's handle open on the file `info` describes, or null.
    open_handle* handle_of(const BY_HANDLE_FILE_INFORMATION& info);

    std::vector<open_handle> handles_;
};

// Last-write times: FILETIME (100 ns units from 1601) and file_time (seconds and
// nanoseconds from 1970). The conversion to FILETIME fails outside its range.
file_time from_filetime(const FILETIME& time);
bool to_filetime(const file_time& time, FILETIME& out);

// Describes the file open on `file`: volume and file index, size, last-write and
// change times.
bool stamp_of(HANDLE file, file_stamp& stamp);

// Marks the file open on `file` (with DELETE access) to be removed when its last
// handle closes.
bool remove_on_close(HANDLE file);

// The DOS attribute bits of Win32 attributes; a reparse point (a symbolic link or
// a junction) is reported as attr_link.
unsigned dos_attributes(DWORD attributes);

// Security attributes that make a new file accessible to the run's own user only
// (a protected access list of one entry), or null when they cannot be built.
SECURITY_ATTRIBUTES* private_file_security();

}  // namespace talvoren::win
