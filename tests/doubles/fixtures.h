// The fixtures the tests and the fuzz targets share: a sink that keeps its
// bytes, the services override, a returned error thrown as thrown_error, the
// progress sink that records its events, and one file's job on in-memory files.
#pragma once

#include <string>

#include "base/run_error.h"
#include "doubles/memory_file_services.h"
#include "doubles/recording_services.h"
#include "fs/file_services.h"
#include "library/library.h"
#include "merge/output_policy.h"
#include "merge/progress.h"
#include "textio/buffered_writer.h"

namespace talvoren::test {

// A sink that keeps every byte it is given.
class string_sink : public byte_sink {
public:
    std::string bytes;
    status put(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return std::nullopt;
    }
};

// Installs `services` as fs() for the life of the object and the host's after.
class fs_override {
public:
    explicit fs_override(file_services* services) { set_fs(services); }
    ~fs_override() { set_fs(nullptr); }
    fs_override(const fs_override&) = delete;
    fs_override& operator=(const fs_override&) = delete;
};

// A run's error, thrown so that a test catches it wherever it comes from.
struct thrown_error {
    int code;
    std::string message;
};

// Records the events of the progress sink as text ("started NAME;", "failed;",
// "completed N;"). With `details`, a completion tells also " unchanged" and
// " writes", and shown text is recorded as "text TEXT;".
class recorded_progress : public progress_sink {
public:
    std::string events;
    bool details = false;
    void file_started(const std::string& name) override;
    void file_aborted() override;
    void file_failed() override;
    void file_completed(const file_report& report) override;
    void show_text(const std::string& text) override;
};

// Throws the error, if there is one, as thrown_error: a test catches an error
// returned as a value wherever it comes from.
void throw_if_error(const status& error);

// open_library into a fresh library, its error thrown as thrown_error.
library open_library_or_throw(const std::string& path, const std::string& version, char prefix,
                              char suffix);

// One file's job on in-memory drive C: the library C:\LIB.INI holds [x:1] with
// the body "new", the destination C:\OUT exists, C:\ is the current directory;
// the source is C:\SRC\Long Name.c (short name LONGNA~1.C). The job reaches the
// files through `recording`, which counts its calls and fails those it is told
// to; the test's own setup and looks go to `mem` directly.
struct job_run {
    memory_file_services mem;
    recording_services recording{&mem};
    recorded_progress progress;
    fs_override installed{&recording};
    file_time source_time{1111, 22};
    // Opened by run() through `recording` and held open, as a run holds its library,
    // until the fixture goes.
    library lib;

    job_run();
    // Writes the source with `bytes`, gives it source_time and, with `read_only`,
    // the read-only attribute.
    void source(const std::string& bytes, bool read_only = false);
    // Runs the job on the source with `policy`, its output planned in place or,
    // with `destination`, there (long names only with `destination_lfn`);
    // returns "CODE MESSAGE" of the error that ended it, or "" when it ended
    // normally.
    std::string run(output_policy& policy, const std::string& destination = "",
                    bool destination_lfn = true);
    // The last-write time of `path`; reports a failure when there is none.
    file_time time_of(const std::string& path);
};

}  // namespace talvoren::test
