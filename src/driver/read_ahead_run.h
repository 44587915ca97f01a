// The read-ahead of a run on several threads (/J): the pipeline's workers over
// the run's plan.
#pragma once

#include <memory>
#include <vector>

#include "driver/run_options.h"
#include "fs/file_services.h"
#include "library/library.h"
#include "merge/file_job.h"
#include "merge/pipeline.h"
#include "merge/planned_file.h"

namespace talvoren {

// The workers for the files of `plan` in its order, started; or none: with one
// thread, for fewer than two files, or on services that do not serve reads
// ahead (file_services::opens_unlocked). A run without them takes the road of
// one thread. `files`, `lib` and `extras` must outlive what is returned.
std::unique_ptr<read_ahead_pool> start_read_ahead(file_services& files,
                                                  const std::vector<planned_file>& plan,
                                                  const run_options& options, library& lib,
                                                  const file_extras& extras);

}  // namespace talvoren
