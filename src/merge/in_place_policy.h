// The output policy of a run without a destination: in place through
// "TALVOREN.$$$" beside the source.
#pragma once

#include "merge/flush_list.h"
#include "merge/output_files.h"
#include "merge/output_policy.h"

namespace talvoren {

// Without a destination: the new text goes to "TALVOREN.$$$" in the source's
// directory, which is never written into as found and is readable by no one else
// while it is written. It stays open, its lock held, until it has taken the
// source's name (with substitutions: in one step, keeping the source's
// permissions, owner and group, no longer read-only) or is deleted (without any:
// the source stays untouched), and is closed after. A failing replace or delete
// fails with code 2 and "could not update file \"name\"", the source old
// or new, never partial. The source's name must still hold the file that was
// opened, as it was opened, and the scan must have read all of it; otherwise
// another program changed or swapped it during the run: the temporary file is
// removed, the source left as that program left it, and the run ends so too.
// With `flush` (/F) the new text is made durable before it replaces the source,
// and the source's directory is noted for the flush at the end.
class in_place_policy : public output_policy {
public:
    explicit in_place_policy(file_services& files, flush_list* flush = nullptr);
    status open_output(const source_file& source, byte_sink*& sink) override;
    status output_produced(const source_file& source, file_report& report) override;
    status close_output(const source_file& source, const file_report& report) override;
    status commit(const source_file& source, const file_report& report) override;

private:
    file_services& files_;
    flush_list* flush_;
    output_file output_;
};

}  // namespace talvoren
