/*
 * Carries one planned file from the choice of its tags to the commit of its output. The text comes
 * either from a read made ahead, which is replayed, or from a merge of the source on the spot;
 * both feed the sink that the policy opened. The policy is then called in a fixed order:
 * output_produced, close_output with the source still open, and commit after it is closed. The
 * readers and the line buffer are kept from file to file.
 */
#include "merge/file_job.h"

#include <utility>

#include "base/fatal.h"
#include "base/run_error.h"
#include "fs/file_services.h"
#include "fs/owned_handle.h"
#include "merge/read_ahead.h"
#include "merge/scanner.h"

namespace talvoren {

file_job::file_job(file_services& files, library& lib, remark_options remarks,
                   output_policy& policy, progress_sink& progress)
    : files_(files),
      lib_(lib),
      remarks_(std::move(remarks)),
      policy_(policy),
      progress_(progress),
      line_buffer_(line_buffer_size) {
    reader_.files = &files;
    survey_reader_.files = &files;
    init_reader(reader_);
}

// has_id must run parallel to `added`, with the same length and order. On an early return `insert`
// stays as the caller made it.
void sections_to_add(const file_survey& survey, const std::vector<added_section>& added,
                     insertion& insert) {
    // An incomplete look adds nothing: the update itself meets the same fault. A
    // stray tag may be the section itself, in another style: it is reported,
    // and nothing is added until it is mended.
    if (!survey.complete || survey.has_stray) {
        return;
    }
    insert.kept_lines = survey.kept_lines;
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (!survey.has_id[i]) {
            insert.sections.push_back(added[i]);
        }
    }
}

void file_job::survey(int handle, const section_tags& tags, insertion& insert) {
    if (extras_.added.empty()) {
        return;
    }
    // An empty buffer marks the first survey. The ids are gathered only then, so the list of added
    // sections must not change afterwards, or has_id would no longer line up with it.
    if (survey_reader_.buffer.empty()) {
        init_reader(survey_reader_);
        for (const added_section& section : extras_.added) {
            added_ids_.push_back(section.id);
        }
    }
    // The line buffer is shared with merge_file, which is possible because the survey is over
    // before the merge begins.
    sections_to_add(survey_file(handle, survey_reader_, line_buffer_.data(), tags, added_ids_),
                    extras_.added, insert);
}

status file_job::run(const planned_file& file, read_ahead* ahead) {
    source_file source(file);
    const std::optional<section_tags> chosen = choose_tags(
        file.short_name, file.long_name.empty() ? file.short_name : file.long_name, remarks_);
    if (!chosen) {
        // Without a comment style the sections asked for could not be written, so the run fails
        // instead of skipping the file. Neither way out goes through ended(), as the file has not
        // been opened yet.
        if (!extras_.added.empty()) {
            return make_error(exit_bad_parameters, unknown_style_message,
                              file.message_name.c_str());
        }
        progress_.file_skipped(file.message_name);
        return std::nullopt;
    }
    const section_tags& tags = *chosen;
    const int source_flags = open_read | share_deny_write | open_binary;
    // How the source stood when opened: before its replace or the end of its copy
    // it must still stand so, or another program changed it while it was read.
    int taken = -1;
    // A handle taken over brings its stamp with it; otherwise the file is opened and stamped
    // below, before anything is read from it.
    const bool taken_over =
        ahead != nullptr &&
        take_over_source(files_, *ahead, file.path, source_flags, taken, source.opened);
    owned_handle held(files_, taken_over ? taken : files_.open(file.path, source_flags, 0));
    source.handle = held.get();
    if (source.handle < 0 ||
        (!taken_over && files_.get_file_stamp(source.handle, source.opened) != 0)) {
        return ended(at_file(
            make_error(exit_io_error, "could not open file \"%s\"", file.message_name.c_str()),
            file_end::failed));
    }
    // When the stamp does not match, only the results read ahead are dropped. The handle stays in
    // use and the file is surveyed and merged in the ordinary way.
    if (ahead != nullptr && !ahead_matches(*ahead, source.opened)) {
        ahead = nullptr;  // not the file that was read, or not read to its end
    }
    source.ahead = ahead;
    insertion insert;
    if (ahead != nullptr) {
        insert = ahead->insert;
    } else {
        survey(source.handle, tags, insert);
    }
    byte_sink* output = nullptr;
    // The output is opened before file_started, so a file whose output cannot be made is never
    // announced as started.
    if (status error = policy_.open_output(source, output)) {
        return ended(at_file(std::move(*error), file_end::failed));
    }
    writer_.start(*output);

    progress_.file_started(file.message_name);
    merge_source scanned{source.handle, &reader_, file.message_name};
    file_report report;
    stray_report strays;
    if (ahead != nullptr) {
        if (status error = replay(*ahead, *output)) {
            return ended(at_file(std::move(*error), file_end::failed));
        }
        report.substitutions = ahead->substitutions;
        strays = ahead->strays;
        source.read_size = ahead->read_size;
    } else {
        if (status error =
                merge_file(scanned, writer_, tags, lib_, line_buffer_.data(), report.substitutions,
                           &insert, extras_.report_strays ? &strays : nullptr)) {
            // An error from merge_file is passed on as it came, without the at_file wrapping that
            // the other failures get here.
            return ended(std::move(*error));
        }
        // The position is the source's full size only if the reader met the end; otherwise -1
        // stands in its place.
        source.read_size = reader_.at_end ? reader_.file_pos : -1;
    }
    report.inserted = static_cast<std::int64_t>(insert.sections.size());
    // The report is passed to be changed, so the policy has its say before the progress sink shows
    // it.
    if (status error = policy_.output_produced(source, report)) {
        return ended(at_file(std::move(*error), file_end::failed));
    }
    progress_.file_completed(report);
    if (strays.count > 0) {
        progress_.stray_tags(file.message_name, strays.kept, strays.count);
    }

    // The source's handle must still be open here: a policy may check its stamp or read its time
    // through it.
    if (status error = policy_.close_output(source, report)) {
        return ended(at_file(std::move(*error), file_end::failed));
    }
    // Only read from: nothing of it can be lost by a failing close.
    held.reset();
    // Keeps commit from using a handle that is already closed.
    source.handle = -1;
    if (status error = policy_.commit(source, report)) {
        return ended(at_file(std::move(*error), file_end::failed));
    }
    progress_.file_committed();
    return std::nullopt;
}

// Tells the progress sink and gives the same error back, so that a caller can report and return in
// one statement.
run_error file_job::ended(run_error error) {
    tell_file_end(progress_, error);
    return error;
}

}  // namespace talvoren
