// Where the new text of a file goes and what its commit does. The file job asks
// its policy for a sink before the scan and hands it the finished file after it;
// the scanner never sees the policy. Where the output goes was planned before
// (planned_file.h): a policy reads it from the source's record. A run builds
// only the policy it chose: in place, into a destination, writing only what
// changed, or comparing instead of writing.
#pragma once

#include <string>

#include "base/run_error.h"
#include "fs/file_services.h"
#include "merge/planned_file.h"
#include "merge/progress.h"
#include "textio/buffered_writer.h"

namespace talvoren {

struct read_ahead;

// Takes bytes and keeps none.
class discarding_sink : public byte_sink {
public:
    status put(const char*, std::size_t) override { return std::nullopt; }
};

// The source of one file while its job runs.
struct source_file {
    explicit source_file(const planned_file& planned) : file(planned) {}

    const planned_file& file;     // its place and its output, as the run planned them
    int handle = -1;              // open for reading, writing denied to others
    file_stamp opened;            // the source as it was when opened
    std::int64_t read_size = -1;  // bytes the scan read to the file's end; -1: not to its end
    // The file's outcome read ahead, when its text is the one the job writes.
    const read_ahead* ahead = nullptr;
};

// Whether the scan read the source as it was opened: as many bytes as it held.
bool read_as_opened(const source_file& source);
// Whether the source, still open, is as it was opened and was read so: no other
// program changed it meanwhile.
bool unchanged_since_open(file_services& files, const source_file& source);

// A policy returns the error of a step that fails; the file job tells the
// progress sink (file_failed) before the error goes on.
class output_policy {
public:
    virtual ~output_policy() = default;
    // Creates where the new text of `source` goes and sets `sink` to what takes
    // it. Fails with code 2 and "could not write file \"name\" (source = dest?)"
    // when that cannot be made.
    [[nodiscard]] virtual status open_output(const source_file& source, byte_sink*& sink) = 0;
    // Every byte of the new text was put into the sink; the completion line comes
    // next, so a policy may add what it knows to the report.
    [[nodiscard]] virtual status output_produced(const source_file& source, file_report& report);
    // Closes the output while the source is still open.
    [[nodiscard]] virtual status close_output(const source_file& source,
                                              const file_report& report) = 0;
    // After the source was closed: makes the output permanent, or removes it.
    [[nodiscard]] virtual status commit(const source_file& source, const file_report& report) = 0;
};

}  // namespace talvoren
