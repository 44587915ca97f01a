// The console's progress lines, plain and quiet: what each sequence of events
// prints, so that an error's file is named in front of its message also when a
// quiet run held its line back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "merge/progress.h"

namespace talvoren {
namespace {

file_report report_of(std::int64_t substitutions, bool writes, bool unchanged = false) {
    file_report report;
    report.substitutions = substitutions;
    report.writes = writes;
    report.unchanged = unchanged;
    return report;
}

// Runs `events` on a console sink and returns what it printed.
std::string printed(bool quiet, void (*events)(console_progress&)) {
    console_progress progress(quiet);
    testing::internal::CaptureStdout();
    events(progress);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct progress_case {
    const char* what;
    void (*events)(console_progress&);
    std::string plain;
    std::string quiet;
};

TEST(ConsoleProgress, QuietHoldsBackOnlyFilesThatNeedNothingWritten) {
    const progress_case cases[] = {
        {"written",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_completed(report_of(2, true));
             p.file_committed();
         },
         "Processing \"a.c\": completed - 2 substitution(s)\n",
         "Processing \"a.c\": completed - 2 substitution(s)\n"},
        {"unchanged",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_completed(report_of(2, false, true));
             p.file_committed();
         },
         "Processing \"a.c\": completed - 2 substitution(s), unchanged\n", ""},
        {"section error",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_aborted();
         },
         "Processing \"a.c\": aborted!\n", "Processing \"a.c\": aborted!\n"},
        {"commit fails after a line held back",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_completed(report_of(0, false));
             p.file_failed();
         },
         "Processing \"a.c\": completed - 0 substitution(s)\n",
         "Processing \"a.c\": completed - 0 substitution(s)\n"},
        // The next file's open fails before it starts: the last file's line is gone.
        {"open fails after a finished file",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_completed(report_of(0, false));
             p.file_committed();
             p.file_failed();
         },
         "Processing \"a.c\": completed - 0 substitution(s)\n", ""},
        {"diff text",
         [](console_progress& p) {
             p.file_started("a.c");
             p.file_completed(report_of(1, true));
             p.show_text("--- a/a.c\n");
         },
         "Processing \"a.c\": completed - 1 substitution(s)\n--- a/a.c\n",
         "Processing \"a.c\": completed - 1 substitution(s)\n--- a/a.c\n"},
    };
    for (const progress_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(false, c.events), c.plain);
        EXPECT_EQ(printed(true, c.events), c.quiet);
    }
}

}  // namespace
}  // namespace talvoren
