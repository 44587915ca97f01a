// The progress of the files of a run: one line per file on standard output, or
// whatever another sink makes of the same events. The job and the scanner report
// here; neither writes to standard output itself.
#pragma once

#include <cstdint>
#include <string>

namespace talvoren {

// What became of one file, for its completion line and its commit.
struct file_report {
    std::int64_t substitutions = 0;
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
};

// The tool's progress lines: "Processing \"name\": " when a file starts, then
// "completed - N substitution(s)\n", or "aborted!\n" before a section error's
// message; other errors' messages follow on the same line.
class console_progress : public progress_sink {
public:
    void file_started(const std::string& name) override;
    void file_aborted() override;
    void file_failed() override;
    void file_completed(const file_report& report) override;
};

}  // namespace talvoren
