// Where the new text of a file goes and what its commit does. The file job asks
// its policy for a sink before the scan and hands it the finished file after it;
// the scanner never sees the policy. In place and into a destination are the two
// policies of output_files.h; a policy that compares instead of writing, or writes
// only what changed, is another implementation of the same interface.
#pragma once

#include <string>

#include "base/run_error.h"
#include "fs/file_services.h"
#include "merge/progress.h"
#include "textio/buffered_writer.h"

namespace talvoren {

// The source of one file while its job runs.
struct source_file {
    std::string directory;        // drive, colon, directory, final backslash
    std::string path;             // directory + short_name
    std::string short_name;       // as the directory search gave it
    std::string long_name;        // the long name where the pattern's drive has long names
    std::string subdir_short;     // "" or "SUB\": directory below the pattern's, short names
    std::string subdir_long;      // the same in long names
    std::string message_name;     // the file's name in messages and progress lines
    int handle = -1;              // open for reading, writing denied to others
    file_stamp opened;            // the source as it was when opened
    std::int64_t read_size = -1;  // bytes the scan read to the file's end; -1: not to its end
};

// Whether the scan read the source as it was opened: as many bytes as it held.
bool read_as_opened(const source_file& source);
// Whether the source, still open, is as it was opened and was read so: no other
// program changed it meanwhile.
bool unchanged_since_open(const source_file& source);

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
