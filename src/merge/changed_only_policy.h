// Writing only what changed: the new text of a file is compared with what is
// there while it is produced, and a file that already holds it is left as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "merge/compared_output.h"
#include "merge/destination_policy.h"
#include "merge/output_files.h"
#include "merge/output_policy.h"
#include "merge/progress.h"

namespace talvoren {

// In place: the source is compared through the job's handle. Nothing is written
// until the first byte that differs; from there the temporary file
// "TALVOREN.$$$" is made beside the source as by in_place_policy, the equal
// prefix copied into it from the source, and the rest written; it replaces the
// source at the commit. A file whose new text equals its bytes, or that had no
// substitutions, is not written at all: bytes, date, inode, links and mode stay.
//
// With a destination: a missing output is written as by destination_policy. An
// existing one, which must be writable, not the source and no link ("could not
// write file ... (source = dest?)" otherwise, as the creation of the output would
// end), is
// compared; when it differs, the new text goes to "TALVOREN.$$$" in the
// destination directory, which replaces the output in one step at the commit
// (its permission bits, owner and group kept), dated as destination_policy dates
// a copy without substitutions. An output that already holds the new text is
// left as it is, date included.
//
// A replace happens only while the name still holds the file compared with, as it
// was then: a source or output that another program changed or swapped meanwhile
// is left as it is, the temporary file removed, and the run ends with code 2 and
// "could not update file \"name\"". With `flush` (/F) every new file is made
// durable before it replaces another or is closed.
//
// A file whose text a worker found equal ahead (read_ahead.h) is not compared
// again while the file compared stands as it did then.
//
// The report tells a file left as it is (unchanged) from one written.
class changed_only_policy : public output_policy, private divergence_target {
public:
    // The destination's files are reached from the held directories of `tree`
    // (one of its own without).
    changed_only_policy(file_services& files, bool has_destination, std::string destination,
                        flush_list* flush = nullptr, destination_tree* tree = nullptr);
    status open_output(const source_file& source, byte_sink*& sink) override;
    status output_produced(const source_file& source, file_report& report) override;
    status close_output(const source_file& source, const file_report& report) override;
    status commit(const source_file& source, const file_report& report) override;

private:
    enum class road { in_place, new_copy, existing_copy };

    status diverged(std::int64_t equal_prefix) override;
    status put_after(const char* data, std::size_t size) override;
    // Whether a compare ahead found the new text equal to the file open on
    // `existing_`, and that file stands as it was compared.
    bool compared_ahead(const source_file& source) const;

    file_services& files_;
    bool has_destination_;
    std::string destination_;
    bool output_lfn_ = false;  // the current file's output has long names
    flush_list* flush_;
    std::unique_ptr<destination_tree> own_tree_;
    destination_tree& tree_;
    destination_policy new_copies_;  // the road of an output that is not there yet
    compared_output compared_;
    // The new text is known equal to the file compared with: its bytes go nowhere.
    bool known_same_ = false;
    discarding_sink discard_;
    output_file temporary_;
    road road_ = road::in_place;
    int existing_ = -1;          // the file compared with, open for reading
    file_stamp existing_stamp_;  // ... as it was when opened
    // ... when it is the destination's file; the source's handle is the job's.
    owned_handle owned_existing_;
    std::string temporary_dir_;  // where the temporary file goes (in place)
    std::string target_path_;    // what it replaces (with a destination: for the flush)
    int target_dir_ = -1;        // with a destination: the held directory of both
    std::string target_name_;    // ... and the name of what it replaces
    std::string source_name_;    // the source's name in messages
    bool temporary_made_ = false;
    std::unique_ptr<char[]> copy_buffer_;
};

}  // namespace talvoren
