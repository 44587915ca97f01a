// The output policy of a run with a destination: into the destination directory
// under the file's own name.
#pragma once

#include <memory>
#include <string>

#include "fs/dos/directories.h"
#include "merge/flush_list.h"
#include "merge/output_files.h"
#include "merge/output_policy.h"

namespace talvoren {

// With a destination: the new text goes to the destination directory under the
// file's long name (where both drives have long names) or its short name; a new
// file gets the permissions of a copy of its source before any text is written.
// The output is reached from the held directories of `tree` (one of its own
// without), and a link at its name is refused as a file the run cannot write.
// A copy without substitutions takes the source's last-write time; when that
// fails the run ends with code 2 and "could not update file \"name\"", and so
// it ends when another program changed the source while it was read (the output
// then stays as it was written). With `flush` (/F) the output's bytes are made
// durable before it is closed, and its directory is noted for the flush at the end.
class destination_policy : public output_policy {
public:
    destination_policy(file_services& files, std::string destination, flush_list* flush = nullptr,
                       destination_tree* tree = nullptr);
    status open_output(const source_file& source, byte_sink*& sink) override;
    status close_output(const source_file& source, const file_report& report) override;
    status commit(const source_file& source, const file_report& report) override;

private:
    file_services& files_;
    std::string destination_;
    flush_list* flush_;
    std::unique_ptr<destination_tree> own_tree_;
    destination_tree& tree_;
    output_file output_;
};

}  // namespace talvoren
