/*
 * Sets up in-memory files, runs one merge job on them and turns what happens into plain strings a
 * test can compare. Setup writes to mem directly and so leaves no trace in recording; run() opens
 * the library through recording and gives the job whatever fs() is at that moment. Call source()
 * before run(), which plans its job for that one source. Errors travel as status values, are
 * thrown by throw_if_error() and end as text in run().
 */
#include "doubles/fixtures.h"

#include "base/fatal.h"
#include "doubles/failure_report.h"
#include "library/library.h"
#include "merge/file_job.h"

namespace talvoren::test {

void recorded_progress::file_started(const std::string& name) { events += "started " + name + ";"; }
void recorded_progress::file_aborted() { events += "aborted;"; }
void recorded_progress::file_failed() { events += "failed;"; }
void recorded_progress::file_completed(const file_report& report) {
    // A report with 3 substitutions and writes set gives "completed 3 writes;" with details and
    // "completed 3;" without.
    events += "completed " + std::to_string(report.substitutions);
    if (details) {
        events +=
            std::string(report.unchanged ? " unchanged" : "") + (report.writes ? " writes" : "");
    }
    events += ";";
}
void recorded_progress::show_text(const std::string& text) {
    if (details) {
        events += "text " + text + ";";
    } else {
        progress_sink::show_text(text);
    }
}

job_run::job_run() {
    mem.write_file("C:\\LIB.INI", "[x:1]\nnew\n");
    mem.make_dir("C:\\OUT");
    mem.set_current_directory("C:\\");
}

void job_run::source(const std::string& bytes, bool read_only) {
    mem.write_file("C:\\SRC\\Long Name.c", bytes);
    if (mem.lfn_set_write_time("C:\\SRC\\Long Name.c", source_time) != 0) {
        report_failure("job_run: the source's time could not be set");
        return;
    }
    // This is the alias the in-memory directory makes for "Long Name.c", so no earlier file in
    // C:\SRC may have taken it.
    if (read_only && mem.set_attributes("C:\\SRC\\LONGNA~1.C", attr_read_only) != 0) {
        report_failure("job_run: the source could not be made read-only");
    }
}

void throw_if_error(const status& error) {
    if (error) {
        throw thrown_error{error->code, error->message};
    }
}

library open_library_or_throw(const std::string& path, const std::string& version, char prefix,
                              char suffix) {
    library lib;
    throw_if_error(open_library(fs(), path, version, prefix, suffix, lib));
    return lib;
}

std::string job_run::run(output_policy& policy, const std::string& destination,
                         bool destination_lfn) {
    try {
        // Through the fixture's own services: a wrapper a test installs for the
        // run may go before the fixture does.
        lib = library();
        // A library that fails to open skips the job and comes back in the same "CODE MESSAGE"
        // form as a failed job.
        throw_if_error(open_library(recording, "C:\\LIB.INI", "1", '[', ']', lib));
        file_job job(fs(), lib, remark_options{}, policy, progress);
        const planned_file file = plan_file("C:\\SRC\\", "LONGNA~1.C", "Long Name.c", "", "", true,
                                            destination, destination_lfn, "Long Name.c");
        throw_if_error(job.run(file));
    } catch (const thrown_error& e) {
        return std::to_string(e.code) + " " + e.message;
    }
    return "";
}

file_time job_run::time_of(const std::string& path) {
    file_time time;
    if (mem.lfn_get_write_time(path, time) != 0)
        report_failure("job_run: no write time for " + path);
    return time;
}

}  // namespace talvoren::test
