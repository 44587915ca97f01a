// The check mode's policy: the new text of each file is made as always and
// compared with what is there, and nothing is created, written, renamed, deleted
// or dated anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "diff/stream_diff.h"
#include "fs/dos/directories.h"
#include "fs/owned_handle.h"
#include "merge/compared_output.h"
#include "merge/output_policy.h"
#include "merge/progress.h"

namespace talvoren {

// Compares with the source in place, or with the file of the output's name in
// the destination (a missing one differs, also from an empty text). A file that
// would be written differently is counted and shown through the progress sink's
// show_text after its completion line, as a unified diff named by its path from
// the current directory (diff/unified_diff.h). In place, a file without
// substitutions would not be written and is never shown. Memory for the texts is
// taken only for a file that differs: both texts and the diff, while it is made,
// when both fit whole_text_budget together; a larger file's diff is streamed
// (diff/stream_diff.h), which holds only the changed regions and the diff.
// Where the run would fail, the check ends the same way at the same file: an
// output it could not create ("could not write file ... (source = dest?)", code
// 2: the source itself, a link, a directory, a FIFO or a read-only file at the
// output's name, or at "TALVOREN.$$$" where the run makes that), and a selected
// leftover "TALVOREN.$$$" that an earlier file's temporary file replaced ("could
// not open file", code 2); what a link names is never read. With `changed_only`
// (/U) the temporary file is made only where the new text differs, as such a run
// makes it. The destination's files are reached from the held directories of
// `tree` (one of its own without). A file whose text a worker found equal ahead
// (read_ahead.h) is not compared again while the file compared stands as it did.
class check_policy : public output_policy, private divergence_target, private old_text_source {
public:
    check_policy(file_services& files, bool has_destination, std::string destination,
                 progress_sink& progress, bool changed_only = false,
                 destination_tree* tree = nullptr);
    status open_output(const source_file& source, byte_sink*& sink) override;
    status output_produced(const source_file& source, file_report& report) override;
    status close_output(const source_file& source, const file_report& report) override;
    status commit(const source_file& source, const file_report& report) override;

    // Files found to differ so far.
    std::int64_t files_that_differ() const { return files_that_differ_; }
    // What goes at the very end of the run's output: the blocks of new empty files.
    const std::string& trailer() const { return trailer_; }

private:
    status diverged(std::int64_t equal_prefix) override;
    status put_after(const char* data, std::size_t size) override;
    std::size_t read(std::uint64_t offset, char* out, std::size_t size) override;
    status make_diff();
    void start_stream();
    diff_names header_names() const;  // the diff's names of the current file
    // Fails where making the temporary file in `directory` would fail;
    // notes a file there that it would replace.
    status check_temporary(const std::string& directory);
    // Whether the verdict of a compare ahead holds for the file open on `existing_`.
    bool compared_ahead(const source_file& source);

    file_services& files_;
    bool has_destination_;
    std::string destination_;
    bool output_lfn_ = false;  // the current file's output has long names
    progress_sink& progress_;
    std::unique_ptr<destination_tree> own_tree_;
    destination_tree& tree_;
    compared_output compared_;
    // The new text was found equal to the file compared with ahead of the job,
    // and that file still stands so: its bytes go nowhere.
    bool known_same_ = false;
    discarding_sink discard_;
    int existing_ = -1;  // the file compared with, open for reading; -1: none
    // ... when it is the destination's file; the source's handle is the job's.
    owned_handle owned_existing_;
    std::string directory_;  // where it lies, and its name
    std::string name_;
    std::int64_t equal_prefix_ = 0;
    std::string new_tail_;                 // the new text behind the equal prefix, while it is held
    std::unique_ptr<stream_diff> stream_;  // a file's diff too large to make whole
    std::string diff_;                     // the current file's diff, shown after its completion
    std::string trailer_;
    std::int64_t files_that_differ_ = 0;
    bool changed_only_;
    // Long paths of files at the temporary name that the run would have replaced.
    std::set<std::string> replaced_leftovers_;
    std::string temporary_checked_;  // the directory whose temporary name was looked at last
};

}  // namespace talvoren
