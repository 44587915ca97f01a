#include "driver/run.h"

#include <string>
#include <vector>

#include "base/fatal.h"
#include "driver/command_tail.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "fs/dos/file_spec.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "library/library.h"
#include "merge/changed_only_policy.h"
#include "merge/check_policy.h"
#include "merge/file_job.h"
#include "merge/output_files.h"
#include "merge/progress.h"

namespace talvoren {

namespace {

// A destination relative to its drive's current directory ("C:OUT\") is made to
// start at the root once, so that the outputs' paths do not ask for the current
// directory again for every file. It names the same directory.
void anchor_destination(run_options& options) {
    std::string& destination = options.destination;
    if (!options.has_destination || destination.size() < 2 || destination[1] != ':' ||
        (destination.size() > 2 && destination[2] == '\\')) {
        return;
    }
    // The /D value was upper-cased when it was read.
    const char letter = destination[0];
    if (letter < 'A' || letter > 'Z') {
        return;
    }
    std::string current;
    if (fs().current_directory(letter - 'A' + 1, current) != 0) {
        return;
    }
    std::string anchored = destination.substr(0, 2) + "\\" + current;
    if (!current.empty())
        anchored += '\\';
    destination = anchored + destination.substr(2);
}

}  // namespace

int run_talvoren(int argc, const char* const* argv) {
    return run_tail(host_command_tail(argc, argv));
}

int run_tail(const std::string& tail) {
    const std::vector<std::string> words = split_command_tail(tail);
    const int arg_count = static_cast<int>(words.size());
    show_usage(arg_count);

    run_options options;
    options.spec = words[1];
    parse_options(words, options);
    // The newer switches are read but not yet acted on: refuse them rather than
    // run as if they were absent.
    if (options.recurse || !options.ignore_patterns.empty()) {
        fatal(exit_bad_parameters, "option not available yet");
    }
    anchor_destination(options);

    library lib = open_library(*options.library_path, *options.version, options.header_prefix,
                               options.header_suffix);

    file_list files;
    if (!expand_file_spec(options.spec, options.no_lfn_matching, files)) {
        fatal(exit_io_error, "no files found matching \"%s\"", files.name_pattern.c_str());
    }
    const bool output_lfn =
        set_output_drive(options.has_destination, options.destination, files.spec_lfn);

    console_progress progress(options.quiet);
    in_place_policy in_place(output_lfn, progress);
    destination_policy into_destination(options.destination, output_lfn, files.spec_lfn, progress);
    // The check writes nothing, also when /U is given as well.
    check_policy check(options.has_destination, options.destination, output_lfn, files.spec_lfn,
                       progress);
    changed_only_policy changed_only(options.has_destination, options.destination, output_lfn,
                                     files.spec_lfn, progress);
    output_policy& policy = options.check                ? static_cast<output_policy&>(check)
                            : options.write_changed_only ? static_cast<output_policy&>(changed_only)
                            : options.has_destination
                                ? static_cast<output_policy&>(into_destination)
                                : in_place;

    file_job job(lib, remark_options{options.begin_remark, options.end_remark}, policy, progress);
    for (file_entry& entry : files.entries) {
        job.run(files.source_dir, entry, message_name(files, entry));
        // The entry's names are no longer needed.
        entry = file_entry();
    }
    if (options.check) {
        // New empty files are said last: a patch would read on past them.
        progress.show_text(check.trailer());
        return check.files_that_differ() > 0 ? exit_would_change : exit_ok;
    }
    return exit_ok;
}

}  // namespace talvoren
