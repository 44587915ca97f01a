// The file services carried out on a POSIX host. Internal to src/fs: the rest of
// the tool reaches them through fs().
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/spin_lock.h"
#include "fs/file_services.h"
#include "fs/posix/paths.h"

namespace talvoren::posix {

// The DOS attributes of a host entry (following links), or false when it is
// neither a regular file nor a directory, or cannot be reached.
bool dos_attributes(const std::string& host_path, const std::string& name, unsigned& out);
// The same from the host's description `st` of the entry (links followed).
bool attributes_of(const struct stat& st, const std::string& name, unsigned& out);
file_time modified_time(const struct stat& st);
file_time change_time(const struct stat& st);
// The file that `st` describes, as file_stamp tells it.
file_stamp stamp_of(const struct stat& st);

// Every call may come from any thread. The calls on one open handle (read,
// read_at, write, seek, close, its times and stamp, its flush) run beside any
// other call; an open with open_unlocked holds the state of these services only
// while it finds its file; every other call holds it throughout.
class posix_file_services : public file_services {
public:
    // The drives and the directory cache of these services.
    dos_paths& paths() { return paths_; }

    bool lfn_on_drive_letter(char letter) override;
    int get_short_path(const std::string& path, std::string& out) override;
    int get_long_path(const std::string& path, std::string& out) override;
    int get_final_path(const std::string& path, std::string& out) override;
    // New entries take their short names by the DOS alias rules (dos_directory).
    bool foreseeable_short_names() override { return true; }
    // Host locks are advisory: a read open may simply take none.
    bool opens_unlocked() override { return true; }
    int lock_opened(int handle, const std::string& path, int flags, file_stamp& now) override;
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
    int lfn_find_names(const std::string& directory, std::vector<named_entry>& out) override;
    // Asks the host for the spellings of the name where the answer cannot differ
    // from the listing's (dos_paths::named_entries).
    int lfn_find_named(const std::string& directory, const std::string& name,
                       std::vector<named_entry>& out) override;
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
    int create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                    int& handle) override;
    int get_file_stamp(int handle, file_stamp& stamp) override;
    int flush_file(int handle) override;
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override;
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override;

    // Held directories are file descriptors opened with O_DIRECTORY; every name
    // below one is reached with the *at calls from it, never following a link.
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
    struct open_handle {
        bool created = false;     // the open made the file
        bool mode_given = false;  // ... with the bits of create_copy already
        bool described = false;   // `file` holds the host's description from the open
        struct stat file {};
        bool time_set = false;  // a last-write time was put on the handle
        bool written_since = false;
        file_time time;
    };

    struct held_directory {
        std::string host;  // the host path it was reached by
        bool long_names = true;
        std::string mode_key;                    // its key for creates_with_mode
        std::shared_ptr<dos_directory> listing;  // listed on first use
    };

    // Where an open finds or makes its file.
    struct open_place {
        int at = AT_FDCWD;       // the directory `name` is in (AT_FDCWD: a host path)
        std::string name;        // the host name in `at`, or the host path
        bool exists = false;     // the cache knows an entry of that name
        bool no_follow = false;  // a link at the name fails the open
        std::string mode_dir;    // creates_with_mode's key for the directory
        bool noted = false;      // set: an entry of that name exists now
    };

    // With `final_mode`, a file the open creates gets those bits in the create
    // where creates_with_mode allows (mode_given tells).
    int open_file(const std::string& path, int flags, bool read_only_when_created, bool lfn,
                  const mode_t* final_mode = nullptr);
    int open_placed(open_place& place, int flags, bool read_only_when_created,
                    const mode_t* final_mode);
    // The rest of create_copy once the open is done: a file it created without
    // its bits gets them.
    int give_copy_mode(int handle, mode_t wanted);
    // The entry `name` of the held directory `dir` as an open place (host name
    // from the listing, a miss asked of the host when `probe`), or false for no
    // such directory.
    bool place_in(int dir, const std::string& name, bool lfn, bool probe, open_place& place);
    held_directory* held(int dir);
    bool copy_mode(int source_handle, mode_t& mode);
    // Whether a file created in `host_dir` gets exactly the bits given to the
    // create (asked of the host once per directory).
    // `at` is the directory's handle and `key` the mode_key of held(at), or
    // AT_FDCWD and `key` the directory's host path.
    bool creates_with_mode(int at, const std::string& key);
    // The listing of the directory held on `dir`, told of a file a create made.
    void note_created_in(int dir, const open_place& place);
    int full_form(const std::string& path, bool long_form, std::string& out);
    int remember(int fd, bool created, const struct stat* file);
    int rename_entry(const std::string& old_path, const std::string& new_path, bool lfn);
    int change_attributes(const resolved_path& where, unsigned attributes);
    int directory_of(int drive, bool lfn, std::string& out);
    open_handle* handle_state(int handle);

    dos_paths paths_;
    // Guards everything below but the handle table: the caches and the held
    // directories.
    recursive_spin_lock state_lock_;
    // Guards the table itself (not the states in it, which only the thread that
    // uses a handle touches): read and write look their handle up unserialised.
    std::mutex handles_lock_;
    std::unordered_map<int, open_handle> handles_;
    std::unordered_map<std::string, bool> plain_mode_dirs_;
    std::unordered_map<int, held_directory> held_;
};

}  // namespace talvoren::posix
