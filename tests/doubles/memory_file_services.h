// A complete file_services held in memory: drives, directories and files with
// short and long names, sharing modes, attributes and times, so that whatever
// stands on the seam can be tested without the host; wrapped in
// recording_services, its calls are counted and failed where a test says. Paths
// are DOS paths, resolved as the host layers resolve them. A call it cannot serve (a handle it
// never gave out, a flag it does not know) fails, and is told to report_failure (which a test
// program makes fail the test).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_services.h"

namespace talvoren::test {

class memory_file_services : public file_services {
public:
    // Drive C, with long names, whose root is the current directory.
    memory_file_services();
    ~memory_file_services() override;

    // --- the test's side ---
    // Adds drive `letter` (or changes whether it offers long names).
    void add_drive(char letter, bool long_names);
    // Creates or overwrites the file at `path`, making the directories on the way.
    void write_file(const std::string& path, const std::string& bytes);
    void make_dir(const std::string& path);
    // Makes the existing entry at `path` a link: the search reports attr_link.
    void mark_link(const std::string& path);
    bool is_directory(const std::string& path);
    // The bytes of the file at `path`; fails the test when there is none.
    std::string read_file(const std::string& path);
    bool exists(const std::string& path);
    bool is_read_only(const std::string& path);
    // Makes `path` (a directory) the current directory of its drive.
    void set_current_directory(const std::string& path);

    // Every open and lfn_open as "open PATH FLAGS PERMISSION" / "lfn_open PATH FLAGS ATTR".
    std::vector<std::string> opened;
    // Handles open now.
    std::size_t open_handles() const { return handles_.size(); }

    // --- the seam ---
    bool lfn_on_drive_letter(char letter) override;
    int get_short_path(const std::string& path, std::string& out) override;
    int get_long_path(const std::string& path, std::string& out) override;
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
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* as_opened) override;

    struct node;

private:
    struct drive;
    struct open_state;
    struct place;

    file_stamp stamp_of(const node& file) const;
    drive* drive_of(const std::string& path, std::size_t& rest);
    bool resolve(const std::string& path, place& out);
    bool resolve_entry(const std::string& path, bool lfn, place& out);
    // Sets or clears the read-only mark of the entry at `path`: 0, or 1 when
    // there is none.
    int change_attributes(const std::string& path, bool lfn, unsigned attributes);
    std::string full_path(const place& where, bool long_form) const;
    int open_file(const std::string& path, int flags, bool read_only_when_created, bool lfn);
    int rename_entry(const std::string& old_path, const std::string& new_path, bool lfn);
    open_state* handle_state(int handle, const char* operation);
    node& made(const std::string& path, bool directory);

    std::map<char, std::unique_ptr<drive>> drives_;
    std::map<int, std::unique_ptr<open_state>> handles_;
    std::vector<std::unique_ptr<node>> removed_;  // deleted while open
    int next_handle_ = 5;
    std::int64_t clock_ = 1000000000;  // seconds of the next write
};

}  // namespace talvoren::test
