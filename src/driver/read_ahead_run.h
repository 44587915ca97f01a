// The read-ahead of a run on several threads (/J): the pipeline's workers over
// the run's files, and file services that serve them all while it lasts.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "driver/run_options.h"
#include "fs/dos/file_spec.h"
#include "fs/file_services.h"
#include "fs/serialized_services.h"
#include "library/library.h"
#include "merge/file_job.h"
#include "merge/pipeline.h"

namespace talvoren {

class read_ahead_run {
public:
    // Installs serialised services unless the run's are the host's own (which
    // serve several threads themselves), then starts the workers.
    read_ahead_run(std::vector<ahead_file> files, library& lib, const file_extras& extras,
                   int workers);
    // Stops the workers, then gives the run its services back.
    ~read_ahead_run();
    read_ahead_run(const read_ahead_run&) = delete;
    read_ahead_run& operator=(const read_ahead_run&) = delete;

    // As read_ahead_pool's.
    read_ahead* take(std::size_t index) { return pool_->take(index); }
    void release(std::size_t index) { pool_->release(index); }

private:
    file_services* before_;
    std::unique_ptr<serialized_services> shared_;
    std::unique_ptr<read_ahead_pool> pool_;
};

// The read-ahead for the files of `lists` in their order, or none: with one
// thread, for fewer than two files, or on services that cannot read a file
// without standing in the way of the run's own opens (file_services::
// opens_unlocked). A run without it takes today's road.
std::unique_ptr<read_ahead_run> start_read_ahead(const std::vector<file_list>& lists,
                                                 const run_options& options, library& lib,
                                                 const file_extras& extras);

}  // namespace talvoren
