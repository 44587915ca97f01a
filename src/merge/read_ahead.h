// A file read and merged ahead of its commit: the source's new text held in
// memory, cut into the very pieces that the file job's writer would hand its
// output, with what the commit needs to know of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fs/file_services.h"
#include "library/library.h"
#include "merge/scanner.h"
#include "merge/survey.h"
#include "merge/tags.h"
#include "textio/buffered_writer.h"
#include "textio/line_reader.h"

namespace talvoren {

struct file_extras;

struct read_ahead {
    // The merge read the file to its end without an error: the rest is its
    // outcome. When false, the file is left to its own job.
    bool ready = false;
    file_stamp stamp;               // the source as it was opened and read
    std::string text;               // the new text
    std::vector<std::size_t> puts;  // the sizes of the writer's hand-ons, in order
    insertion insert;               // what /A puts at the top
    std::int64_t substitutions = 0;
    stray_report strays;
    std::int64_t read_size = -1;  // as source_file::read_size
    std::size_t reserved = 0;     // bytes of the read-ahead budget it holds
    int handle = -1;              // the source, open without a lock, until a job takes it over
};

// Takes over the source that `ahead` holds as a job's own open of `path` with
// `flags` (open_read and a sharing mode) would give it: when `path` still leads
// to that file, its handle gets the lock of such an open and is set in
// `handle`, `now` is set to the file as it stands, and `ahead` holds it no
// more. False, and nothing changed, otherwise.
bool take_over_source(file_services& files, read_ahead& ahead, const std::string& path, int flags,
                      int& handle, file_stamp& now);

// Whether `ahead` is the outcome of the file that a job opened as `opened`: it
// is ready and the file is the one read, unchanged since.
bool ahead_matches(const read_ahead& ahead, const file_stamp& opened);

// Hands the new text to `sink` piece by piece, as the writer did; the first
// error of the sink ends it.
[[nodiscard]] status replay(const read_ahead& ahead, byte_sink& sink);

// Asks for `bytes` more of the budget; false when they are not to be had.
using budget_request = std::function<bool(std::size_t bytes)>;

// The readers and buffers of one thread that reads ahead. May be used from any
// one thread at a time; several mergers may work at once on one library.
class ahead_merger {
public:
    // Reads through `files`.
    ahead_merger(file_services& files, library& lib, const file_extras& extras);
    ahead_merger(const ahead_merger&) = delete;
    ahead_merger& operator=(const ahead_merger&) = delete;

    // Opens the source at `path` without a lock (open_unlocked), takes its stamp,
    // and merges it with `tags` into `out`, asking `grow` for every byte held
    // (the source's size first). A ready `out` holds the source open; any
    // failure, a budget refused included, leaves it closed and `out` not ready.
    void merge(const std::string& path, const section_tags& tags, const budget_request& grow,
               read_ahead& out);

private:
    void survey(int handle, const section_tags& tags, insertion& insert);

    file_services& files_;
    library& lib_;
    const file_extras& extras_;
    std::vector<std::string> added_ids_;
    line_reader reader_;
    line_reader survey_reader_;
    std::vector<char> line_buffer_;
    buffered_writer writer_;
};

}  // namespace talvoren
