// A file_services wrapper that counts every call by its method name and fails
// the Nth call of the operations it is told to, once or from then on, with the
// operation's failure value (-1 for handles, counts and close, which closes
// first; 1 for the other int answers). Questions (lfn_on_drive_letter,
// foreseeable_short_names, opens_unlocked, current_drive) are counted, never
// failed, and answered as the wrapped services answer. Calls may come from
// several threads at once (a run on several threads).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fs/file_services.h"

namespace talvoren::test {

enum class fault_mode { once, from_then_on };

// Calls by operation name.
using call_counts = std::map<std::string, int, std::less<>>;

class recording_services : public file_services_wrapper {
public:
    // Wraps the host's file services.
    recording_services();
    explicit recording_services(file_services* target);

    // Calls of `operation` so far (failed ones included).
    int calls(const std::string& operation) const;
    // Read only while no call is under way.
    const call_counts& all_calls() const { return calls_; }
    // Calls of `operation` that this wrapper failed.
    int failures(const std::string& operation) const;
    // Fails the `nth` call of `operation` (counted from 1 over every call, those
    // before this one included), and with from_then_on every later one too.
    void fail(const std::string& operation, int nth, fault_mode mode = fault_mode::once);
    // Fails the next call of `operation` and every later one.
    void fail_from_next(const std::string& operation);
    // Takes back the fault of `operation`, or every fault: calls work again.
    void stop_failing(const std::string& operation);
    void stop_failing();
    // Counts from zero again; the faults stay.
    void reset_calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    // read_at, lfn_find_names, lfn_find_named and create_copy go by default through this
    // wrapper's own seek and read, find_first and get_long_path, open and
    // copy_permissions, so that their faults hold there too; when set, they go
    // to the target's own (a host's one-call forms), counted under their names.
    bool direct_composites = false;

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
    long read(int handle, char* buffer, long count) override;
    long write(int handle, const char* buffer, long count) override;
    std::int64_t seek(int handle, std::int64_t offset, int origin) override;
    long read_at(int handle, std::int64_t offset, char* buffer, long count) override;
    int close(int handle) override;
    int delete_file(const std::string& path) override;
    int rename(const std::string& old_path, const std::string& new_path) override;
    int get_file_time(int handle, file_time& time) override;
    int set_file_time(int handle, const file_time& time) override;
    int get_file_stamp(int handle, file_stamp& stamp) override;
    int flush_file(int handle) override;
    int flush_directories(const std::vector<std::string>& paths, std::size_t& failed) override;
    int copy_permissions(int source_handle, int handle) override;
    int create_copy(const std::string& path, int flags, bool lfn, int source_handle,
                    int& handle) override;
    int replace_file(int handle, const std::string& replacement, const std::string& target,
                     const file_stamp* opened) override;

private:
    struct fault {
        int nth;
        fault_mode mode;
    };
    // Counts the call; its number.
    int count(const char* operation);
    int count_locked(const char* operation);
    // Counts the call; true when it is to fail.
    bool fails(const char* operation);

    mutable std::mutex mutex_;  // guards the three maps
    call_counts calls_;
    call_counts failures_;
    std::map<std::string, fault, std::less<>> faults_;
};

}  // namespace talvoren::test
