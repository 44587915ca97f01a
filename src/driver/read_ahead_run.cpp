#include "driver/read_ahead_run.h"

#include <utility>

#include "fs/host.h"
#include "merge/tags.h"

namespace talvoren {

read_ahead_run::read_ahead_run(std::vector<ahead_file> files, library& lib,
                               const file_extras& extras, int workers)
    : before_(&fs()) {
    if (before_ != &host_file_services()) {
        shared_ = std::make_unique<serialized_services>(*before_, false);
        set_fs(shared_.get());
    }
    pool_ = std::make_unique<read_ahead_pool>(std::move(files), lib, extras, workers);
}

read_ahead_run::~read_ahead_run() {
    pool_.reset();
    if (shared_) {
        set_fs(before_);
    }
}

std::unique_ptr<read_ahead_run> start_read_ahead(const std::vector<file_list>& lists,
                                                 const run_options& options, library& lib,
                                                 const file_extras& extras) {
    std::size_t count = 0;
    for (const file_list& files : lists) {
        count += files.entries.size();
    }
    if (options.threads < 2 || count < 2 || !fs().opens_unlocked()) {
        return nullptr;
    }
    const remark_options remarks{options.begin_remark, options.end_remark, options.by_language};
    std::vector<ahead_file> files;
    files.reserve(count);
    for (const file_list& list : lists) {
        for (const file_entry& entry : list.entries) {
            ahead_file file;
            file.path = entry_directory(list, entry) + entry.short_name;
            file.tags =
                choose_tags(entry.short_name,
                            entry.long_name.empty() ? entry.short_name : entry.long_name, remarks);
            files.push_back(std::move(file));
        }
    }
    // The committer is one of the threads.
    return std::make_unique<read_ahead_run>(std::move(files), lib, extras, options.threads - 1);
}

}  // namespace talvoren
