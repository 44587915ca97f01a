#include "driver/read_ahead_run.h"

#include <utility>

#include "merge/tags.h"

namespace talvoren {

std::unique_ptr<read_ahead_pool> start_read_ahead(file_services& files,
                                                  const std::vector<planned_file>& plan,
                                                  const run_options& options, library& lib,
                                                  const file_extras& extras) {
    if (options.threads < 2 || plan.size() < 2 || !files.opens_unlocked()) {
        return nullptr;
    }
    const remark_options remarks{options.begin_remark, options.end_remark, options.by_language};
    std::vector<ahead_file> ahead;
    ahead.reserve(plan.size());
    for (const planned_file& file : plan) {
        ahead_compare compare;
        // Compared ahead only in place: a worker's lookup of a destination's
        // output by its path would show the run's own lookups a directory that
        // another program put there meanwhile (the outputs are reached through
        // the directories the run holds, which the workers do not share).
        if ((options.check || options.write_changed_only) && !options.has_destination) {
            compare.kind = options.has_destination ? ahead_compare::output : ahead_compare::source;
            if (options.has_destination) {
                compare.path = file.output.directory + file.output.name;
                compare.lfn = file.output.lfn;
            }
        }
        ahead.push_back(ahead_file{
            file.path,
            choose_tags(file.short_name, file.long_name.empty() ? file.short_name : file.long_name,
                        remarks),
            std::move(compare)});
    }
    // The thread of the run itself is the committer.
    return std::make_unique<read_ahead_pool>(files, std::move(ahead), lib, extras,
                                             options.threads - 1);
}

}  // namespace talvoren
