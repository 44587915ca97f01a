// The road of one file: open its source, let the policy make its output, build its
// tags, scan, and commit through the policy. A job serves every file of a run, so
// its reader, line buffer and writer are allocated once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "library/library.h"
#include "merge/output_policy.h"
#include "merge/planned_file.h"
#include "merge/progress.h"
#include "merge/scanner.h"
#include "merge/tags.h"
#include "textio/buffered_writer.h"
#include "textio/line_reader.h"

namespace talvoren {

// What a run asks of each file beside its update.
struct read_ahead;

struct file_extras {
    // /A: sections added at the top of a file that has no section of their id, in
    // this order.
    std::vector<added_section> added;
    // /C and /A: lines that hold the tag keyword outside a tag are reported.
    bool report_strays = false;
};

// The message that ends a run with /A at a file whose comment style is unknown
// (code 1); %s is the file's name in messages.
constexpr char unknown_style_message[] =
    "no comment style known for \"%s\" (give /B, or leave it out with /I)";

// What goes at the top of a file its survey looked at: nothing after an
// incomplete look or a stray tag, else the sections of `added` it lacks.
void sections_to_add(const file_survey& survey, const std::vector<added_section>& added,
                     insertion& insert);

class file_job {
public:
    // Opens and reads the sources through `files`.
    file_job(file_services& files, library& lib, remark_options remarks, output_policy& policy,
             progress_sink& progress);
    file_job(const file_job&) = delete;
    file_job& operator=(const file_job&) = delete;

    // Processes the planned file `file` from its open to its commit; `file`
    // stays as it is until the job returns. Fails with "could not open file \"name\"" (code 2) when
    // the source cannot be opened, or with the scanner's error; the progress sink is told how the
    // file ended first. A file for which /T knows no comment style is skipped (told to the progress
    // sink), or, when sections are to be added, fails (code 1). With `ahead`, the source it holds
    // is taken over for the job's own open where the name still leads to it, and the file's text
    // merged ahead is written instead of a merge of its own when it is that of the file opened,
    // unchanged (read_ahead.h); the outcome is the same either way.
    [[nodiscard]] status run(const planned_file& file, read_ahead* ahead = nullptr);

    void set_extras(file_extras extras) { extras_ = std::move(extras); }

private:
    // Tells the progress sink how the file ended; returns `error`.
    run_error ended(run_error error);
    // Reads the file once before its update when sections may be added, and
    // fills in what goes at its top.
    void survey(int handle, const section_tags& tags, insertion& insert);

    file_services& files_;
    library& lib_;
    remark_options remarks_;
    file_extras extras_;
    std::vector<std::string> added_ids_;
    line_reader survey_reader_;
    output_policy& policy_;
    progress_sink& progress_;
    line_reader reader_;
    std::vector<char> line_buffer_;
    buffered_writer writer_;
};

}  // namespace talvoren
