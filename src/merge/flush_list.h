// What a run that must survive a power loss (/F) makes durable: the data of each
// new file before it replaces its source or ends a destination output, and, once
// at the end, the directories that hold every entry the run made or replaced.
// A list that is not enabled does nothing.
#pragma once

#include <string>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"

namespace talvoren {

class flush_list {
public:
    // Flushes through `files`.
    flush_list(bool enabled, file_services& files) : enabled_(enabled), files_(files) {}
    bool enabled() const { return enabled_; }
    // Flushes the bytes written through `handle`; false when that fails.
    bool flush_data(int handle);
    // Notes that the entry `path` (a DOS path) was made or replaced; `name` names
    // it in messages.
    void changed(const std::string& path, const std::string& name);
    // Flushes the directories of every entry noted. Fails with code 2 and "could
    // not flush \"name\"" when one of them cannot be flushed.
    [[nodiscard]] status flush_directories();

private:
    bool enabled_;
    file_services& files_;
    std::vector<std::string> paths_;
    std::vector<std::string> names_;
};

}  // namespace talvoren
