// What the output policies share: the outputs' names and directories, what is
// found at an output's path, and the output file being written.
#pragma once

#include <string>

#include "fs/dos/directories.h"
#include "fs/owned_handle.h"
#include "merge/flush_list.h"
#include "merge/output_policy.h"
#include "merge/progress.h"
#include "textio/buffered_writer.h"

namespace talvoren {

// The tool's temporary file, beside the file that it is to replace.
extern const char temporary_name[];

// What is found at an output's path before anything is written there.
enum class existing_output {
    missing,  // no file that could be opened
    opened,   // open on the handle given back, every other access denied
    held,     // a file that the run cannot write (another handle holds it, such
              // as the source's, or it is read-only where `for_writing`)
    linked,   // a link, which the output's creation refuses to write through
};

// Opens the file `name` in the directory held on `dir` (through the long-name
// services when `lfn`) without changing it: for reading, and for writing too when
// `for_writing`, so that a later write would be allowed. The same test as the
// output's creation makes recognises an output that names the source itself; a
// link there is never followed.
existing_output open_existing_output(file_services& files, int dir, const std::string& name,
                                     bool lfn, bool for_writing, int& handle);

// Whether something is at `path` that a run could not write its output over,
// told without opening anything for writing: a directory, an entry a search does
// not deliver (a FIFO, a device, a broken link), a read-only file, and with
// `link_too` a link. A file another handle holds is open_existing_output's to tell.
bool output_blocked(file_services& files, const std::string& path, bool lfn, bool link_too);
// Whether the file at `path`, which open_existing_output opened, is read-only,
// so that a run could not write it.
bool output_read_only(file_services& files, const std::string& path, bool lfn);
// The directory held on `handle` where a file below the destination goes, or -1
// (the destination or a directory on the way missing, or no directory).
int output_directory(destination_tree& tree, const source_file& source);

// "could not update file \"name\"" (code 2), the source's name in messages.
run_error update_failed(const source_file& source);

// Code 2 and "could not write file \"name\" (source = dest?)".
run_error could_not_write(const std::string& output_name);

// An output file being written: every byte goes to the file, checked. A failed
// write fails with code 2 and "error writing to \"name\"".
class output_file : public byte_sink {
public:
    // Writes through `files`.
    explicit output_file(file_services& files) : files_(&files) {}
    // Creates (or empties) `path`, writing denied to others, through the long-name
    // services when `lfn`; `kind` is open_private, or open_temporary for the tool's
    // own temporary file. With `permissions_of` (a source's handle), a file it
    // creates gets the bits of a copy of that source. False when it cannot.
    bool create(const std::string& path, const std::string& name, bool lfn, int kind,
                int permissions_of = -1);
    // The same for the entry `name` of the directory held on `dir`, where a link
    // at the name makes it fail.
    bool create_in(int dir, const std::string& name, bool lfn, int kind, int permissions_of = -1);
    status put(const char* data, std::size_t size) override;
    // Makes the bytes written durable where `flush` asks for it; a failing flush
    // fails as a failed write does.
    [[nodiscard]] status flush_data(flush_list* flush);
    // Closes the file; a failing close fails as a failed write does.
    [[nodiscard]] status close();
    run_error write_error() const;

    int handle() const { return file_.get(); }

    std::string name;    // for messages
    std::string path;    // a file created in a held directory: only for the flush
    int directory = -1;  // the held directory it was created in, or -1
    bool lfn = false;    // created through the long-name services

private:
    file_services* files_;
    owned_handle file_;  // closed when the output goes, if close() did not
};

}  // namespace talvoren
