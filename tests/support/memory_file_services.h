// An in-memory file_services for the reader and library tests: files are strings
// keyed by their path, so block boundaries and failures are under the test's
// control and independent of the host layer. Only the operations the reader and
// the library use are served.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fs/file_services.h"

namespace talvoren::test {

class memory_file_services : public file_services_wrapper {
public:
    memory_file_services() : file_services_wrapper(nullptr) {}

    std::map<std::string, std::string> files;
    bool long_names = true;     // answer of lfn_on_drive for every drive
    int fail_reads_after = -1;  // reads that succeed before every later one fails; -1 never
    bool fail_seeks = false;
    int reads = 0;                    // reads asked so far
    std::vector<std::string> opened;  // "open PATH FLAGS PERMISSION" / "lfn_open PATH FLAGS ATTR"

    bool lfn_on_drive_letter(char) override { return long_names; }
    int current_drive() override { return 2; }

    int open(const std::string& path, int flags, int permission) override {
        opened.push_back("open " + path + " " + std::to_string(flags) + " " +
                         std::to_string(permission));
        return open_file(path, flags);
    }
    int lfn_open(const std::string& path, int flags, unsigned attributes) override {
        opened.push_back("lfn_open " + path + " " + std::to_string(flags) + " " +
                         std::to_string(attributes));
        return open_file(path, flags);
    }
    long read(int handle, char* buffer, long count) override {
        ++reads;
        auto it = handles_.find(handle);
        if (it == handles_.end() || (fail_reads_after >= 0 && reads > fail_reads_after)) {
            return -1;
        }
        const std::string& text = files[it->second.path];
        const std::int64_t size = static_cast<std::int64_t>(text.size());
        std::int64_t n = size - it->second.position;
        if (n < 0)
            n = 0;
        if (n > count)
            n = count;
        std::memcpy(buffer, text.data() + it->second.position, static_cast<std::size_t>(n));
        it->second.position += n;
        return static_cast<long>(n);
    }
    long write(int handle, const char* buffer, long count) override {
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return -1;
        std::string& text = files[it->second.path];
        const std::size_t at = static_cast<std::size_t>(it->second.position);
        if (text.size() < at)
            text.resize(at);
        text.replace(at, static_cast<std::size_t>(count), buffer, static_cast<std::size_t>(count));
        it->second.position += count;
        return count;
    }
    std::int64_t seek(int handle, std::int64_t offset, int origin) override {
        auto it = handles_.find(handle);
        if (it == handles_.end() || fail_seeks)
            return -1;
        std::int64_t base = 0;
        if (origin == seek_current)
            base = it->second.position;
        if (origin == seek_end)
            base = static_cast<std::int64_t>(files[it->second.path].size());
        if (base + offset < 0)
            return -1;
        it->second.position = base + offset;
        return it->second.position;
    }
    int close(int handle) override { return handles_.erase(handle) == 1 ? 0 : -1; }

private:
    struct open_state {
        std::string path;
        std::int64_t position = 0;
    };

    int open_file(const std::string& path, int flags) {
        if (files.count(path) == 0) {
            if ((flags & open_create) == 0)
                return -1;
            files[path];
        }
        if ((flags & open_truncate) != 0)
            files[path].clear();
        handles_[next_handle_] = open_state{path, 0};
        return next_handle_++;
    }

    std::map<int, open_state> handles_;
    int next_handle_ = 5;
};

}  // namespace talvoren::test
