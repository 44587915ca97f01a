// In-memory files for the scanner's tests: read, write, seek and close on handles
// of texts held by the test; the scan uses no other service.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_services.h"
#include "library/library.h"

namespace talvoren::test {

class memory_files : public file_services_wrapper {
public:
    memory_files() : file_services_wrapper(nullptr) {}

    // Adds a file holding `bytes`; returns its handle.
    int add(const std::string& bytes) {
        files_.push_back({bytes, 0});
        return static_cast<int>(files_.size()) - 1;
    }
    const std::string& bytes(int handle) const { return files_.at(handle).bytes; }
    // A write to `handle` fails once this many bytes were written to it.
    void limit_writes(int handle, std::size_t bytes) { write_limit_[handle] = bytes; }

    long read(int handle, char* buffer, long count) override {
        file& f = files_.at(handle);
        std::size_t left = f.bytes.size() - f.position;
        std::size_t n = std::min(left, static_cast<std::size_t>(count));
        f.bytes.copy(buffer, n, f.position);
        f.position += n;
        return static_cast<long>(n);
    }
    long write(int handle, const char* buffer, long count) override {
        file& f = files_.at(handle);
        auto limit = write_limit_.find(handle);
        if (limit != write_limit_.end() &&
            f.bytes.size() + static_cast<std::size_t>(count) > limit->second) {
            return -1;
        }
        f.bytes.replace(f.position, static_cast<std::size_t>(count), buffer,
                        static_cast<std::size_t>(count));
        f.position += static_cast<std::size_t>(count);
        return count;
    }
    std::int64_t seek(int handle, std::int64_t offset, int origin) override {
        file& f = files_.at(handle);
        std::int64_t base = origin == seek_start     ? 0
                            : origin == seek_current ? static_cast<std::int64_t>(f.position)
                                                     : static_cast<std::int64_t>(f.bytes.size());
        f.position = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
    int close(int) override { return 0; }

private:
    struct file {
        std::string bytes;
        std::size_t position;
    };
    std::vector<file> files_;
    std::map<int, std::size_t> write_limit_;
};

struct library_section {
    std::string id;
    std::vector<std::string> lines;
};

// Lays out `sections` of version 1 with `eol` line ends in a new memory file and
// indexes them as open_library would.
inline library memory_library(memory_files& files, const std::vector<library_section>& sections,
                              const std::string& eol = "\n") {
    std::string text = "; memory library" + eol;
    library lib;
    lib.name = "LIB.INI";
    for (const library_section& s : sections) {
        text += "[" + s.id + ":1]" + eol;
        lib_entry entry;
        entry.id = s.id;
        entry.body_offset = static_cast<std::int64_t>(text.size());
        entry.body_lines = static_cast<std::int32_t>(s.lines.size());
        for (const std::string& line : s.lines)
            text += line + eol;
        lib.section_index.push_back(entry);
    }
    lib.handle = files.add(text);
    init_reader(lib.reader);
    detect_line_end(lib.handle, lib.reader);
    return lib;
}

}  // namespace talvoren::test
