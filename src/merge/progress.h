// The progress of the files of a run: one line per file on standard output, or
// whatever another sink makes of the same events. The job and the scanner report
// here; neither writes to standard output itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "merge/survey.h"

namespace talvoren {

// What became of one file, for its completion line and its commit.
struct file_report {
    // Sections whose body was written, those added at the top included.
    std::int64_t substitutions = 0;
    // Of these, the sections added because the file lacked them (/A).
    std::int64_t inserted = 0;
    // The new text equals the file that is there, which is left as it is.
    bool unchanged = false;
    // Something is (or, in check mode, would be) written for this file.
    bool writes = true;
};

class progress_sink {
public:
    virtual ~progress_sink() = default;
    // The file's source and output are open; its scan begins.
    virtual void file_started(const std::string& name) = 0;
    // A section error ends the run; its message follows.
    virtual void file_aborted() = 0;
    // Any other error ends the run while the file is in hand (from the opening of
    // its source to its commit); its message follows.
    virtual void file_failed() = 0;
    // The new text is complete (not yet committed).
    virtual void file_completed(const file_report& report) = 0;
    // The file's commit is over; nothing more concerns it.
    virtual void file_committed();
    // Text that belongs to the output of the run as it stands (a unified diff),
    // after the current file's completion.
    virtual void show_text(const std::string& text);
    // The file is left alone: no comment style is known for its name (/T).
    virtual void file_skipped(const std::string& name);
    // After the completion of the file `name`: lines that hold the tag keyword
    // outside a tag (the first of them, and how many there are in all).
    virtual void stray_tags(const std::string& name, const std::vector<stray_tag>& strays,
                            std::int64_t count);
};

// Tells `progress` how the file in hand ended when `error` met it (file_failed or
// file_aborted); nothing for an error that met no file.
void tell_file_end(progress_sink& progress, const run_error& error);

// The tool's progress lines: "Processing \"name\": " when a file starts, then
// "completed - N substitution(s)\n" (", unchanged" before the line end for a file
// left as it was), or "aborted!\n" before a section error's message; other
// errors' messages follow on the same line. When `quiet`, a file for which
// nothing is written gets no line, unless an error concerning it follows: its
// line, as far as it stands, is printed in front of the message. The lines go to
// `lines` (standard output, or standard error when the diffs have standard output
// to themselves); shown text always goes to standard output, warnings of stray
// tags to standard error. A skipped file's line says so ("skipped - comment style
// unknown"); ", N section(s) inserted" stands behind the substitutions of a file
// that got sections added.
class console_progress : public progress_sink {
public:
    explicit console_progress(bool quiet = false, std::FILE* lines = stdout)
        : quiet_(quiet), lines_(lines) {}
    void file_started(const std::string& name) override;
    void file_aborted() override;
    void file_failed() override;
    void file_completed(const file_report& report) override;
    void file_committed() override;
    void show_text(const std::string& text) override;
    void file_skipped(const std::string& name) override;
    void stray_tags(const std::string& name, const std::vector<stray_tag>& strays,
                    std::int64_t count) override;

    // Counts for the end of the run.
    std::int64_t files_completed() const { return completed_; }
    std::int64_t files_skipped() const { return skipped_; }
    std::int64_t stray_tag_count() const { return strays_; }

private:
    void print_held();

    bool quiet_;
    std::FILE* lines_;
    std::string held_;  // quiet: the current file's line, not yet printed
    std::int64_t completed_ = 0;
    std::int64_t skipped_ = 0;
    std::int64_t strays_ = 0;
};

}  // namespace talvoren
