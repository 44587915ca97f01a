#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/run_error.h"
#include "driver/command_tail.h"
#include "driver/file_selection.h"
#include "driver/help.h"
#include "driver/options.h"
#include "driver/project_file.h"
#include "driver/read_ahead_run.h"
#include "driver/run_summary.h"
#include "driver/usage.h"
#include "fs/dos/directories.h"
#include "fs/dos/file_spec.h"
#include "fs/file_services.h"
#include "fs/host.h"
#include "library/library.h"
#include "merge/changed_only_policy.h"
#include "merge/check_policy.h"
#include "merge/destination_policy.h"
#include "merge/file_job.h"
#include "merge/flush_list.h"
#include "merge/in_place_policy.h"
#include "merge/output_files.h"
#include "merge/progress.h"

namespace talvoren {

namespace {

// What every file of the run goes through: the progress lines, the output
// policy the run chose (only that one is built) and the job that serves every
// file.
struct output_chain {
    output_chain(file_services& files, const run_options& options, library& lib, flush_list& flush,
                 const file_extras& extras, destination_tree& tree)
        : progress(options.quiet, options.check ? stderr : stdout),
          policy(chosen_policy(files, options, flush, tree)),
          job(files, lib,
              remark_options{options.begin_remark, options.end_remark, options.by_language},
              *policy, progress) {
        job.set_extras(extras);
    }

    // The check writes nothing, also when /U is given as well.
    std::unique_ptr<output_policy> chosen_policy(file_services& files, const run_options& options,
                                                 flush_list& flush, destination_tree& tree) {
        if (options.check) {
            auto made =
                std::make_unique<check_policy>(files, options.has_destination, options.destination,
                                               progress, options.write_changed_only, &tree);
            check = made.get();
            return made;
        }
        if (options.write_changed_only) {
            return std::make_unique<changed_only_policy>(files, options.has_destination,
                                                         options.destination, &flush, &tree);
        }
        if (options.has_destination) {
            return std::make_unique<destination_policy>(files, options.destination, &flush, &tree);
        }
        return std::make_unique<in_place_policy>(files, &flush);
    }

    console_progress progress;
    check_policy* check = nullptr;  // the policy, when the run is a check
    std::unique_ptr<output_policy> policy;
    file_job job;
};

// Makes the directories of `subdir` below the destination, or with `check` only
// finds them, and holds them for the outputs. Something on the way that is no
// directory, or a link, fails as a failed make does; a check that meets a
// missing one goes on (it holds no file to compare). Unless they are those of
// the file before (`made`, updated), each is noted in `flush`: its entry in its
// parent may be new.
status reach_output_directories(destination_tree& tree, const std::string& destination,
                                const std::string& subdir, bool check, std::string& made,
                                flush_list& flush) {
    int handle = -1;
    std::size_t done = 0;
    const destination_tree::reached result = tree.reach(subdir, !check, handle, done);
    if (result == destination_tree::reached::blocked ||
        (result == destination_tree::reached::missing && !check)) {
        const std::string failed = subdir.substr(0, subdir.find('\\', done));
        return make_error(exit_io_error, "could not create directory \"%s\"",
                          shown_path(failed).c_str());
    }
    if (subdir == made) {
        return std::nullopt;
    }
    // The flush at the end names the directories by path; it writes nothing there.
    for (std::size_t end = subdir.find('\\'); flush.enabled() && end != std::string::npos;
         end = subdir.find('\\', end + 1)) {
        flush.changed(destination + subdir.substr(0, end), shown_path(subdir.substr(0, end)));
    }
    made = subdir;
    return std::nullopt;
}

// The sections /A adds, looked up once: an id the library lacks in the run's
// version ends the run before any file is touched, as a tag of it would.
status extras_for(const run_options& options, const library& lib, file_extras& extras) {
    extras.report_strays = options.check || !options.added_ids.empty();
    for (const std::string& id : options.added_ids) {
        const lib_entry* entry = find_section(lib, id);
        if (entry == nullptr) {
            return make_error(exit_syntax_error,
                              "id \"%s\" not found in library w/specified version", id.c_str());
        }
        extras.added.push_back(added_section{id, entry});
    }
    return std::nullopt;
}

// With /A every selected file needs a known comment style; a file without one
// ends the run before anything is written.
status check_styles_known(const std::vector<planned_file>& plan, const run_options& options) {
    if (options.added_ids.empty() || options.begin_remark) {
        return std::nullopt;
    }
    const remark_options remarks{options.begin_remark, options.end_remark, options.by_language};
    for (const planned_file& file : plan) {
        const std::string& name = file.long_name.empty() ? file.short_name : file.long_name;
        if (!choose_tags(file.short_name, name, remarks)) {
            return make_error(exit_bad_parameters, unknown_style_message,
                              file.message_name.c_str());
        }
    }
    return std::nullopt;
}

run_end failed_run(run_error error) {
    const int code = error.code;
    return run_end{code, std::move(error)};
}

}  // namespace

int run_talvoren(int argc, const char* const* argv) {
    return run_tail(host_command_tail(argc, argv));
}

run_end run_command_tail(const std::string& tail) {
    const std::vector<std::string> typed = split_command_tail(tail);
    show_help_or_version(typed);
    // A check typed beside a project file: a fault of the project file is a
    // message of the check too, and stays off standard output.
    if (asks_for_check(typed)) {
        send_messages_to_stderr();
    }
    // The one place the run takes the installed file services: everything
    // below is handed them.
    file_services& files = fs();
    std::vector<std::string> words;
    if (status error = expand_project_files(files, typed, words)) {
        return failed_run(std::move(*error));
    }
    const int arg_count = static_cast<int>(words.size());
    show_usage(arg_count);

    if (asks_for_check(words)) {
        send_messages_to_stderr();
        // The progress lines are many: buffered as standard output would be. The
        // progress sink flushes one stream before it writes to the other.
        std::setvbuf(stderr, nullptr, _IOFBF, 64 * 1024);
    }
    parsed_options parsed = parse_options(words);
    parsed.options.spec = words[1];
    run_options options;
    if (status error = resolve_options(parsed, files, options)) {
        return failed_run(std::move(*error));
    }

    library lib;
    if (status error = open_library(files, *options.library_path, *options.version,
                                    options.header_prefix, options.header_suffix, lib)) {
        return failed_run(std::move(*error));
    }

    file_extras extras;
    if (status error = extras_for(options, lib, extras)) {
        return failed_run(std::move(*error));
    }
    // The destination is held from before the walk on: what the walk leaves out
    // and what the outputs are written into is the one directory, whatever is
    // renamed or linked meanwhile.
    destination_tree tree(files, options.destination);
    entry_identity destination_id;
    const bool destination_known = options.has_destination && tree.hold(destination_id);
    std::vector<file_list> lists;
    if (status error = select_files(files, file_patterns(words), options, lists,
                                    destination_known ? &destination_id : nullptr)) {
        return failed_run(std::move(*error));
    }
    std::vector<planned_file> plan;
    if (status error = plan_files(files, lists, options, plan)) {
        return failed_run(std::move(*error));
    }
    lists.clear();
    if (status error = check_styles_known(plan, options)) {
        return failed_run(std::move(*error));
    }

    flush_list flush(options.flush && !options.check, files);
    std::string made_subdir;  // the last subdirectory made below the destination
    output_chain chain(files, options, lib, flush, extras, tree);
    // With several threads, the next files are read and merged ahead of their job.
    std::unique_ptr<read_ahead_pool> ahead = start_read_ahead(files, plan, options, lib, extras);
    std::size_t index = 0;  // of the file in the plan
    for (const planned_file& file : plan) {
        // A check creates nothing: a missing directory holds no file to compare.
        if (options.has_destination && !file.output.subdir.empty()) {
            if (status error =
                    reach_output_directories(tree, options.destination, file.output.subdir,
                                             options.check, made_subdir, flush)) {
                return failed_run(std::move(*error));
            }
        }
        status error = chain.job.run(file, ahead ? ahead->take(index) : nullptr);
        if (ahead) {
            ahead->release(index);
        }
        ++index;
        if (error) {
            return failed_run(std::move(*error));
        }
    }
    ahead.reset();
    run_counts counts;
    // New empty files are said last: a patch would read on past them.
    if (chain.check != nullptr) {
        chain.progress.show_text(chain.check->trailer());
        counts.differ = chain.check->files_that_differ();
    }
    counts.completed = chain.progress.files_completed();
    counts.skipped = chain.progress.files_skipped();
    counts.strays = chain.progress.stray_tag_count();
    if (status error = flush.flush_directories()) {
        return failed_run(std::move(*error));
    }
    const bool problems = counts.differ > 0 || counts.strays > 0;
    // Quiet, a check that found nothing says nothing.
    if (options.check && (problems || !options.quiet)) {
        std::fflush(stdout);
        std::fputs(check_summary(counts, options.by_language).c_str(), stderr);
    }
    return run_end{problems ? exit_would_change : exit_ok, std::nullopt};
}

int run_tail(const std::string& tail) {
    const run_end end = run_command_tail(tail);
    if (end.error) {
        print_error(*end.error);
    }
    return end.code;
}

}  // namespace talvoren
